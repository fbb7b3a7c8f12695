/*
 * Turns the text of an EHLO reply into four flags by upper-casing each line after the first,
 * splitting it at blanks and matching its first word, so an unknown keyword sets nothing.
 */
#include "smtp/smtp_offers.h"

#include <sstream>
#include <vector>

namespace velqo {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

SmtpOffers ReadSmtpOffers(const std::string& ehlo_reply) {
  SmtpOffers offers;
  std::istringstream lines(ehlo_reply);
  bool first = true;
  for (std::string line; std::getline(lines, line); first = false) {
    // getline cuts at the line feed alone, so the carriage return of a CRLF ending is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "250-KEYWORD params" or "250 KEYWORD params"; the code and its mark go.
    if (first || line.size() < 4) continue;
    std::vector<std::string> words = Words(Upper(line.substr(4)));
    if (words.empty()) continue;
    std::string keyword = words[0];
    // "AUTH=LOGIN PLAIN" becomes the words AUTH=LOGIN, LOGIN, PLAIN, so the loop from index 1
    // meets both mechanisms; a bare "AUTH=" adds an empty word that matches none.
    if (keyword.rfind("AUTH=", 0) == 0) {
      words.insert(words.begin() + 1, keyword.substr(5));
      keyword = "AUTH";
    }
    if (keyword == "STARTTLS") offers.starttls = true;
    if (keyword == "8BITMIME") offers.eight_bit_mime = true;
    if (keyword != "AUTH") continue;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "PLAIN") offers.auth_plain = true;
      if (words[i] == "LOGIN") offers.auth_login = true;
    }
  }
  return offers;
}

}  // namespace velqo
