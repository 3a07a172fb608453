// The services' own texts that the plug-ins look for, as the bytes of the
// code page each service writes them in, for tests that script pages.
#pragma once

#include <string>

namespace texts {

// "Неверно введены логин и пароль" (login and password rejected), windows-1251
inline const std::string kDravikRejected =
    "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xFB \xEB\xEE\xE3\xE8\xED \xE8 "
    "\xEF\xE0\xF0\xEE\xEB\xFC";
// "Файл не найден" (file not found), windows-1251
inline const std::string kDravikNoFile = "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "Файл удален пользователем" (file deleted by its owner), windows-1251
inline const std::string kDravikDeleted =
    "\xD4\xE0\xE9\xEB \xF3\xE4\xE0\xEB\xE5\xED \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xEC";
// "Пароль на файл:" (file password:), windows-1251
inline const std::string kDravikAsked = "\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB:";
// "ароль на файл указан неверно" (file password wrong), windows-1251
inline const std::string kDravikWrong =
    "\xE0\xF0\xEE\xEB\xFC \xED\xE0 \xF4\xE0\xE9\xEB \xF3\xEA\xE0\xE7\xE0\xED \xED\xE5\xE2\xE5\xF0\xED\xEE";

// "файл не найден" (file not found), windows-1251
inline const std::string kBrondelNoFile = "\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "пароль не существует" (no such password), windows-1251
inline const std::string kBrondelNoGold =
    "\xEF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2";
// "счерпан лимит пароля" (password limit used up), windows-1251
inline const std::string kBrondelLimit =
    "\xF1\xF7\xE5\xF0\xEF\xE0\xED \xEB\xE8\xEC\xE8\xF2 \xEF\xE0\xF0\xEE\xEB\xFF";
// "сылка на скачивание файла</a>" (download link), windows-1251
inline const std::string kBrondelAnchor =
    "\xF1\xFB\xEB\xEA\xE0 \xED\xE0 \xF1\xEA\xE0\xF7\xE8\xE2\xE0\xED\xE8\xE5 \xF4\xE0\xE9\xEB\xE0</a>";

// "оторый Вы запросили, не существует" (which you asked for does not exist), windows-1251
inline const std::string kPellitonNoFile =
    "\xEE\xF2\xEE\xF0\xFB\xE9 \xC2\xFB \xE7\xE0\xEF\xF0\xEE\xF1\xE8\xEB\xE8, "
    "\xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2";
// "авторизацию могут только зарегистрированные" (only registered users may sign in), KOI8-R
inline const std::string kPellitonRefused =
    "\xC1\xD7\xD4\xCF\xD2\xC9\xDA\xC1\xC3\xC9\xC0 \xCD\xCF\xC7\xD5\xD4 \xD4\xCF\xCC\xD8\xCB\xCF "
    "\xDA\xC1\xD2\xC5\xC7\xC9\xD3\xD4\xD2\xC9\xD2\xCF\xD7\xC1\xCE\xCE\xD9\xC5";

}  // namespace texts
