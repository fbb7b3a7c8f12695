/*
 * Builds the header of a mail as a list of lines without line endings. The caller first makes the
 * date, the Message-ID and the charset name, then hands them over as finished strings in
 * MailHeaders; MailHeaderLines sets them in order and passes sender and recipient through
 * HeaderField, which encodes what is not ASCII. Nothing is kept between calls.
 */
#include "smtp/mail_headers.h"

#include <cstdio>
#include <cstdlib>

#include "text/base64.h"

namespace velqo {
namespace {

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, so that a leap day falls at the end; January and February belong
  // to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division rounds toward zero, so negative years are shifted first: year -1 belongs to era -1,
  // not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t of_era = year - era * 400;
  // March counts as month 0 and February as 11. For 1 April this gives (153 + 2) / 5 = 31, the
  // days of March.
  const int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // That last date gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + of_cycle - 719468;
}

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, a byte above 0x7F is negative and would pass for ASCII without the
    // cast.
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// RFC 2047 keeps an encoded word to 75 characters.
constexpr std::size_t kLongestEncodedWord = 75;

}  // namespace

const char* MailCharset(std::optional<TCodePage> code_page) {
  if (!code_page) return "IBM866";
  switch (*code_page) {
    case CP1251: return "windows-1251";
    case KOI8R: return "KOI8-R";
    case ISO8859: return "ISO-8859-5";
    case CP866: return "IBM866";
  }
  return "IBM866";
}

std::string MailDate(int64_t epoch_seconds, const platform::LocalTime& local) {
  // The list starts with Thursday because day 0, 1970-01-01, was one.
  static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int64_t days = DaysFromCivil(local.year, local.month, local.day);
  // The local clock is counted as if it were UTC, so its distance from the epoch seconds is the
  // zone's offset: 03:00 local at epoch 0 gives 180 minutes, written +0300.
  const int64_t local_seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
  // The offset in whole minutes; a local time read a moment after the epoch
  // seconds differs from them by that moment, not by a zone.
  int64_t offset_minutes = (local_seconds - epoch_seconds) / 60;
  if (std::llabs(offset_minutes) > 24 * 60) offset_minutes = 0;  // no zone is that far: the two times disagree
  // The remainder is negative before 1970; adding 7 brings it into range, so day -1 gives 6, a
  // Wednesday.
  const int64_t weekday = ((days % 7) + 7) % 7;
  const int month = local.month >= 1 && local.month <= 12 ? local.month : 1;
  const int64_t hours = std::llabs(offset_minutes) / 60;
  const int64_t minutes = std::llabs(offset_minutes) % 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02lld%02lld", kDays[weekday], local.day,
                kMonths[month - 1], local.year, local.hour, local.minute, local.second,
                offset_minutes < 0 ? '-' : '+', static_cast<long long>(hours), static_cast<long long>(minutes));
  return text;
}

std::string MailMessageId(const platform::LocalTime& local, uint32_t serial, const std::string& host_name) {
  // The part after "@" is a dot-atom: letters, digits, "-" and dots between them.
  std::string domain;
  // Other characters are dropped, as are leading, doubled and trailing dots: "my_host..lan."
  // becomes "myhost.lan".
  for (const char c : host_name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (letter) {
      domain += c;
    } else if (c == '.' && !domain.empty() && domain.back() != '.') {
      domain += '.';
    }
  }
  while (!domain.empty() && domain.back() == '.') domain.pop_back();
  if (domain.empty()) domain = "localhost";
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  // The stamp counts in seconds, so the serial must differ between two mails of the same second.
  return "<" + std::string(stamp) + "." + std::to_string(serial) + "@" + domain + ">";
}

std::vector<std::string> HeaderField(const std::string& name, const std::string& value, const std::string& charset) {
  if (IsAscii(value)) return {name + ": " + value};
  const std::string opening = "=?" + charset + "?B?";
  const std::size_t room = kLongestEncodedWord - opening.size() - 2;
  // Dividing first keeps whole Base64 groups of four characters for three bytes. For windows-1251
  // the room is 75 - 17 - 2 = 56, so 42 bytes fill the word exactly. The charset name must leave
  // room for one group, or the loop below would not advance.
  const std::size_t bytes_per_word = room / 4 * 3;
  std::vector<std::string> lines;
  // Cutting at any byte suits the single-byte charsets that MailCharset names; a multi-byte one
  // could be split inside a character.
  for (std::size_t at = 0; at < value.size(); at += bytes_per_word) {
    const std::string word = opening + Base64(value.substr(at, bytes_per_word)) + "?=";
    // The leading space marks a continuation of the field above, so these lines must stay together
    // and in order.
    lines.push_back(lines.empty() ? name + ": " + word : " " + word);
  }
  return lines;
}

std::vector<std::string> MailHeaderLines(const MailHeaders& headers) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"From", headers.sender},
                                    {"To", headers.recipient}}) {
    for (std::string& line : HeaderField(name, value, headers.charset)) lines.push_back(std::move(line));
  }
  lines.push_back("Date: " + headers.date);
  lines.push_back("Message-ID: " + headers.message_id);
  lines.push_back("MIME-Version: 1.0");
  // One charset labels both the encoded words and the body, so the body must be written in it too.
  lines.push_back("Content-Type: text/plain; charset=" + headers.charset);
  lines.push_back("Content-Transfer-Encoding: 8bit");
  return lines;
}

}  // namespace velqo
