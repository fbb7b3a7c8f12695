// A route's values for sending one page again, as named texts: what the
// outbox keeps of a page. Each route turns its values struct into these and
// back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqo {

struct PageValue {
  std::string name;  // letters, digits and "_"
  std::string text;  // any bytes
  bool secret = false;  // kept sealed for the user, never in the clear
};

class PageValues {
 public:
  // Sets the value of `name`, in place of the one it had.
  void Put(std::string name, std::string text, bool secret = false);
  void PutNumber(std::string name, int64_t number);
  void PutFlag(std::string name, bool flag) { PutNumber(std::move(name), flag ? 1 : 0); }

  // The text of `name`; nothing when there is no such value.
  std::optional<std::string> Get(std::string_view name) const;
  // A whole number in plain decimal that fits in 32 bits; nothing otherwise.
  std::optional<int32_t> GetNumber(std::string_view name) const;
  // 0 or 1; nothing otherwise.
  std::optional<bool> GetFlag(std::string_view name) const;

  const std::vector<PageValue>& all() const { return values_; }
  bool operator==(const PageValues& other) const;

 private:
  std::vector<PageValue> values_;
};

// What pages share one conversation by: every value of `page` but those
// `own` names (what each page, or each transaction, carries of its own),
// secret ones too, as one text. Pages of one key go in one conversation.
std::string ConversationKey(const PageValues& page, const std::vector<std::string_view>& own);

// How a route's values struct is kept: its texts and numbers, each under a
// name of its own.
template <typename Values>
struct PageLayout {
  struct Text {
    const char* name;
    std::string Values::*member;
    bool secret = false;
    // A value added after pages were first kept: an older page that lacks it
    // reads it as empty.
    bool may_be_missing = false;
  };
  struct Number {
    const char* name;
    int Values::*member;
    // As for a text: an older page that lacks it reads the member's default.
    bool may_be_missing = false;
  };
  std::vector<Text> texts;
  std::vector<Number> numbers;

  PageValues Keep(const Values& values) const {
    PageValues page;
    for (const Text& text : texts) page.Put(text.name, values.*text.member, text.secret);
    for (const Number& number : numbers) page.PutNumber(number.name, values.*number.member);
    return page;
  }

  // Why the values make no page: "value NAME is missing", "value NAME=TEXT
  // is no number"; "" when they do.
  std::string Problem(const PageValues& page) const {
    for (const Text& text : texts) {
      if (!text.may_be_missing && !page.Get(text.name)) return std::string("value ") + text.name + " is missing";
    }
    for (const Number& number : numbers) {
      if (page.GetNumber(number.name)) continue;
      const std::optional<std::string> kept = page.Get(number.name);
      if (!kept && number.may_be_missing) continue;
      if (!kept) return std::string("value ") + number.name + " is missing";
      return std::string("value ") + number.name + "=" + kept->substr(0, 20) + " is no number";
    }
    return "";
  }

  // Nothing when a value is missing or a number is no number.
  std::optional<Values> Read(const PageValues& page) const {
    Values values;
    for (const Text& text : texts) {
      std::optional<std::string> kept = page.Get(text.name);
      if (!kept && text.may_be_missing) kept.emplace();
      if (!kept) return std::nullopt;
      values.*text.member = std::move(*kept);
    }
    for (const Number& number : numbers) {
      const std::optional<int32_t> kept = page.GetNumber(number.name);
      if (!kept && number.may_be_missing && !page.Get(number.name)) continue;
      if (!kept) return std::nullopt;
      values.*number.member = *kept;
    }
    return values;
  }
};

}  // namespace velqo
