// The three dial-up settings, kept in the per-user settings store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velqo {

// The key under the current user that holds the settings.
inline constexpr const char kSettingsKey[] = "Software\\Far\\Plugins\\Velqo\\";

// The names of the three stored values.
inline constexpr const char kRasEntryValue[] = "ras_entry";
inline constexpr const char kRasLoginValue[] = "ras_login";
inline constexpr const char kRasPassValue[] = "ras_pass";
// The password of the login to an SNPP server, kept as ras_pass is.
inline constexpr const char kSnppLoginPassValue[] = "snpp_login_pass";
// How many hours the outbox tries a page that was not delivered.
inline constexpr const char kRetryHoursValue[] = "retry_hours";
// The WCTP carrier's security code, protected as the dial-up password is.
inline constexpr const char kWctpCodeValue[] = "wctp_security_code";
// The last number given to a WCTP message, so that no two runs name two
// messages alike.
inline constexpr const char kWctpSerialValue[] = "wctp_message_serial";
// The last number given to a mail's Message-ID, in the same way.
inline constexpr const char kSmtpSerialValue[] = "smtp_message_serial";

extern std::string RasEntry;
extern std::string RasLogin;
extern std::string RasPass;
// True when the last LoadSettings found a stored password that it could not
// turn back (made for another user, damaged, or of a type that holds no
// password); RasPass is then empty. A saved dialog clears it.
extern bool RasPassUnreadable;

// The report for a password that could not be read or protected: MsgId 76
// when the user's protection key is refused as unsafe (it says how to put it
// right), else `otherwise`.
int ProtectionReport(int otherwise);

// Reads the three settings into RasEntry, RasLogin and RasPass. Values that
// are missing, or of a type that holds no text, read as empty.
void LoadSettings();
// A number stored under the settings key: a REG_DWORD, or a text that is a
// whole number. Nothing when it is missing or neither.
std::optional<int32_t> StoredNumber(const char* name);
// The stored number `name` when it lies between `lowest` and `highest`, else
// `fallback`.
int StoredNumberOr(const char* name, int fallback, int lowest, int highest);
// Writes one text value under the settings key; false when it was not stored
// (the stored value, if any, is then unchanged).
bool SaveSetting(const std::string& name, const std::string& text);
// One text value under the settings key; empty when it is missing or of a
// type that holds no text.
std::string LoadSetting(const std::string& name);

// A password kept under the settings key as ras_pass is: sealed with the
// user's data protection, never in the clear. `unreadable` when one is
// stored that cannot be turned back (made for another user, damaged, of a
// type that holds no password); the text is then empty.
struct ProtectedSetting {
  std::string text;
  bool unreadable = false;
};
ProtectedSetting LoadProtectedSetting(const std::string& name);
// Writes the password under the settings key in its protected form; false
// when it was not stored.
bool SaveProtectedSetting(const std::string& name, const std::string& text);
// The same for a route's secret, save that an empty one is no secret: it is
// kept as the empty text, so that a protection key lost later reports no
// secret that was never set.
bool SaveSecretSetting(const std::string& name, const std::string& text);

// The pager password that a one-line SNPP send gives with each PAGE.
inline constexpr const char kSnppPassValue[] = "snpp_pass";
// The password of the TAP route's paging terminal.
inline constexpr const char kTapPassValue[] = "tap_pass";

// The SMTP route's mail server, set in the configuration: how TLS is used
// (one of SmtpTlsWord's words), the login name and its password (sealed as
// ras_pass is), and a file of trusted certificates in place of the system's.
inline constexpr const char kSmtpTlsValue[] = "smtp_tls";
inline constexpr const char kSmtpLoginValue[] = "smtp_login";
inline constexpr const char kSmtpPassValue[] = "smtp_pass";
inline constexpr const char kSmtpCaFileValue[] = "smtp_ca_file";

// How the SMTP route uses TLS, in the order of the configuration's buttons.
enum class SmtpTls : int {
  kOffered = 0,   // STARTTLS when the server offers it, else in clear
  kRequired = 1,  // STARTTLS, or nothing of the mail is sent
  kImplicit = 2,  // TLS from the first byte
  kNever = 3,     // the plain conversation
};
inline constexpr int kSmtpTlsCount = 4;
// "offered", "required", "implicit", "never": what --tls takes and smtp_tls keeps.
const char* SmtpTlsWord(SmtpTls tls);
// The choice a word names, in any case; nothing for another word.
std::optional<SmtpTls> SmtpTlsNamed(const std::string& word);
// The stored choice; offered when none is stored or it names none.
SmtpTls StoredSmtpTls();

// Takes `count` numbers that no earlier call took: the first of them, the
// others following it. The last one taken is kept under `name`; when it
// cannot be read or written the numbers start again from 1.
uint32_t TakeSerials(const std::string& name, uint32_t count);

}  // namespace velqo
