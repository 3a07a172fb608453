// The options dialog export; linked into the plug-ins that have one.
