// SMS sending (/sms): the recipients and the message line from the composition form,
// the report page, and the two ways out: one e-mail to an e-mail-to-SMS gateway over
// SMTP, or one GET request to an HTTP SMS gateway. The pieces are here for the tests.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace messaging {

// What the message line is made of.
struct SmsText {
  std::string reason;    // `grund`: "Opgave", "ingen", "kunkommentar" or a reason shown as it is
  std::string prefix;    // smtp.ini line 10 (ends with "/" when not empty)
  std::string place;     // smtp.ini line 7
  std::string teacher;   // X, the teacher's initials
  std::string comment;   // `kommentar`
  std::string date;      // `Dato`
  std::string deadline;  // today + the days of smtp.ini line 8
  std::string lesson;    // `modul`
  std::string team;      // H, the class
};

// The one line an SMS carries, e.g. reason "sygdom":
// "Fra P/AB: 3. modul (2b) d. 04-05-2026 er aflyst grundet sygdom. ". Line breaks in the
// values become blanks: the line stays one line.
std::string messageLine(const SmsText& t);

// TLS of the SMTP connection by port: 465 implicit, 587 upgraded after connecting,
// any other port none.
enum class TlsKind { None, Implicit, Explicit };
TlsKind tlsForPort(int port);

// One e-mail as it goes on the wire.
struct MailMessage {
  std::string from;             // From and Sender
  std::vector<std::string> to;  // addresses (also the envelope's recipients)
  std::string subject;
  bool latin1 = false;            // charset ISO-8859-1 (nearest Latin-1 text), else UTF-8
  std::vector<std::string> body;  // lines
  // The lines are read as HTML by people (the copy e-mail): each is escaped and ends with
  // "<br>", so that the lines stay apart in a mail program. An SMS gateway's mail keeps
  // its one line as it is.
  bool htmlLines = false;
};

// Addresses of a list separated by "," or ";" (blanks around them dropped).
std::vector<std::string> splitAddresses(std::string_view list);

// The address inside "<...>" of "Name <a@b>", else the text itself without blanks.
std::string envelopeAddress(std::string_view address);

// The message's bytes: headers (From, Sender, To, Subject, Date, MIME-Version,
// Content-Type, Content-Transfer-Encoding 8bit), a blank line and the body, CR LF line
// ends. A CR or LF in a header value becomes a blank, so no value can add a header; a
// subject beyond ASCII is an encoded word in the body's charset.
std::string composeMail(const MailMessage& mail, const std::string& date);

// The HTTP gateway's request: the address of smtp.ini line 5 cut after "username=",
// then the gateway user, "&password=", the password, "&recipient=", the numbers without
// blanks and "&messagedata=" with the message line. Each inserted value is
// percent-encoded (its Windows-1252 bytes), so a blank, "&", "+" or a line break in it
// stays part of the value.
std::string gatewayUrl(const std::string& address, const std::string& user, const std::string& password,
                       const std::string& recipients, const std::string& message);

// Whether smtp.ini line 5 names the HTTP gateway rather than an e-mail address.
bool isHttpGateway(std::string_view address);

// The gateway's reply as a report: "SMS sendt til følgende numre :" and the accepted
// numbers, with the count of failed ones; empty when the reply holds no reports.
std::string gatewayReport(std::string_view reply);

}  // namespace messaging
