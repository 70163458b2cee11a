// The way to an SMS for a class: the SMS page (/startsms), the code check (/smsindgang),
// the composition form that /telefon builds for SMS requests, and the settings file
// smtp.ini that both the form and the sending (sms_send.h) read.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "frame/module.h"

namespace messaging {

// smtp.ini: one value per line, in this order. Lines 1-6 read as empty when missing;
// the later ones take their defaults only when the file ends before them.
struct SmtpIni {
  std::string host;                // 1 SMTP server
  std::string user;                // 2 SMTP user name
  std::string password;            // 3 SMTP password
  std::string sender;              // 4 From and Sender of the e-mails
  std::string gateway;             // 5 e-mail-to-SMS address(es), or the HTTP gateway's address up to "username="
  std::string gatewayUser;         // 6 gateway user; subject prefix when a whole class is addressed
  std::string place = "kontoret";  // 7 where assignments are handed in
  std::string days = "7";          // 8 days to hand in a missing assignment
  std::string copyTo;              // 9 copy address(es) of assignment messages
  std::string senderPrefix;        // 10 written after "Fra "; ends with "/" when not empty
  std::string port = "25";         // 11 SMTP port
  std::string gatewayPassword;     // 12 HTTP gateway password; when set, single students can be chosen

  bool individualSelection() const { return !gatewayPassword.empty(); }
};

// Parses the file's bytes (CR LF or LF line ends; UTF-8, else Windows-1252).
SmtpIni parseSmtpIni(std::string_view bytes);

// The answer to a teacher who asks for an SMS on a depot without smtp.ini.
inline constexpr const char* kNoSmsSettingsMessage =
    "SMS kan ikke sendes: skolens opsætning til SMS (filen smtp.ini) mangler";

// smtp.ini in the program's working folder; nullopt when it cannot be read.
std::optional<SmtpIni> readSmtpIni();
// Whether smtp.ini is a file the program may read: the SMS pages are offered only then.
bool smtpIniReadable();

// The mobile number of a student's `telefon`: the text after the first "/", the whole
// value when it has none ("33445566/22334455" -> "22334455").
std::string mobileNumber(std::string_view telefon);

// Today plus `offsetDays` as "dd-mm-yyyy".
std::string dateText(int offsetDays);

// The answer of a /telefon request whose button asks for an SMS: the composition form
// for the class, or a message page.
std::string smsBuilder(frame::TWebModule1& m);

}  // namespace messaging
