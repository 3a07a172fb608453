// The services' own texts that the plug-ins look for, as the bytes of the
// code page each service writes them in (windows-1251 unless named), for
// tests that script pages. A marker the plug-ins search for without its first
// letter (so that either case matches) comes with the whole words in both
// cases; a form that must not match is named by its code page.
#pragma once

#include <string>

namespace texts {

// ---- DravikP

// "Неверно введены логин и пароль" (login and password rejected)
inline const std::string kDravikRejected =
    "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xFB \xEB\xEE\xE3\xE8\xED \xE8 "
    "\xEF\xE0\xF0\xEE\xEB\xFC";
// "Файл не найден" (file not found)
inline const std::string kDravikNoFile = "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "Файл удален пользователем" (file deleted by its owner)
inline const std::string kDravikDeleted =
    "\xD4\xE0\xE9\xEB \xF3\xE4\xE0\xEB\xE5\xED \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xEC";
// "Пароль на файл:" (file password:)
inline const std::string kDravikAsked = "\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB:";
// "ароль на файл указан неверно" (file password wrong), the marker
inline const std::string kDravikWrong =
    "\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB \xF3\xEA\xE0\xE7\xE0\xED \xED\xE5\xE2\xE5\xF0\xED\xEE";
// "Пароль на файл указан неверно"
inline const std::string kDravikWrongCapital = "\xCF" + kDravikWrong;
// "пароль на файл указан неверно"
inline const std::string kDravikWrongSmall = "\xEF" + kDravikWrong;

// ---- BrondelP

// "файл не найден" (file not found)
inline const std::string kBrondelNoFile = "\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "файл не найден" in UTF-8
inline const std::string kBrondelNoFileUtf8 =
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB \xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD";
// "пароль не существует" (no such password)
inline const std::string kBrondelNoGold =
    "\xEF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2";
// "пароль не существует" in UTF-8
inline const std::string kBrondelNoGoldUtf8 =
    "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C \xD0\xBD\xD0\xB5 "
    "\xD1\x81\xD1\x83\xD1\x89\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB5\xD1\x82";
// "счерпан лимит пароля" (password limit used up), the marker
inline const std::string kBrondelLimit =
    "\xF1\xF7\xE5\xF0\xEF\xE0\xED \xEB\xE8\xEC\xE8\xF2 \xEF\xE0\xF0\xEE\xEB\xFF";
// "Исчерпан лимит пароля"
inline const std::string kBrondelLimitCapital = "\xC8" + kBrondelLimit;
// "исчерпан лимит пароля"
inline const std::string kBrondelLimitSmall = "\xE8" + kBrondelLimit;
// "сылка на скачивание файла</a>" (download link), the marker: the end of
// the anchor that holds the link
inline const std::string kBrondelAnchor =
    "\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>";
// "Ссылка на скачивание файла", the anchor's words
inline const std::string kBrondelLinkCapital =
    "\xD1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0";
// "ссылка на скачивание файла"
inline const std::string kBrondelLinkSmall =
    "\xF1\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0";
// "Ссылка на скачивание файла" in UTF-8
inline const std::string kBrondelLinkUtf8 =
    "\xD0\xA1\xD1\x81\xD1\x8B\xD0\xBB\xD0\xBA\xD0\xB0 \xD0\xBD\xD0\xB0 "
    "\xD1\x81\xD0\xBA\xD0\xB0\xD1\x87\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 "
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB0";

// ---- PellitonP

// "оторый Вы запросили, не существует" (which you asked for does not
// exist), the marker
inline const std::string kPellitonNoFile =
    "\xEE\xF2\xEE\xF0\xFB\xE9 \xC2\xFB \xE7\xE0\xEF\xF0\xEE\xF1\xE8\xEB\xE8, "
    "\xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2";
// "Файл, который Вы запросили, не существует" (the file you asked for does
// not exist)
inline const std::string kPellitonNoFileSmall = "\xD4\xE0\xE9\xEB, \xEA" + kPellitonNoFile;
// "Файл, Который Вы запросили, не существует"
inline const std::string kPellitonNoFileCapital = "\xD4\xE0\xE9\xEB, \xCA" + kPellitonNoFile;
// "Файл, который Вы запросили, не существует" in KOI8-R: no marker
inline const std::string kPellitonNoFileKoi8 =
    "\xE6\xC1\xCA\xCC, \xCB\xCF\xD4\xCF\xD2\xD9\xCA \xF7\xD9 \xDA\xC1\xD0\xD2\xCF\xD3\xC9\xCC\xC9, "
    "\xCE\xC5 \xD3\xD5\xDD\xC5\xD3\xD4\xD7\xD5\xC5\xD4";
// "авторизацию могут только зарегистрированные" (only registered users may
// sign in), KOI8-R, the marker
inline const std::string kPellitonRefused =
    "\xC1\xD7\xD4\xCF\xD2\xC9\xDA\xC1\xC3\xC9\xC0 \xCD\xCF\xC7\xD5\xD4 \xD4\xCF\xCC\xD8\xCB\xCF "
    "\xDA\xC1\xD2\xC5\xC7\xC9\xD3\xD4\xD2\xC9\xD2\xCF\xD7\xC1\xCE\xCE\xD9\xC5";
// "Пройти авторизацию могут только зарегистрированные пользователи", KOI8-R
inline const std::string kPellitonRefusedKoi8 =
    "\xF0\xD2\xCF\xCA\xD4\xC9 " + kPellitonRefused + " \xD0\xCF\xCC\xD8\xDA\xCF\xD7\xC1\xD4\xC5\xCC\xC9";
// The same in windows-1251: no marker
inline const std::string kPellitonRefusedCp1251 =
    "\xCF\xF0\xEE\xE9\xF2\xE8 \xE0\xE2\xF2\xEE\xF0\xE8\xE7\xE0\xF6\xE8\xFE \xEC\xEE\xE3\xF3\xF2 "
    "\xF2\xEE\xEB\xFC\xEA\xEE \xE7\xE0\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE8\xF0\xEE\xE2\xE0\xED\xED\xFB\xE5 "
    "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE8";

}  // namespace texts
