// Listing the phonebook and the connections into the room the service asks for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/ras_records.h"

namespace velqo::platform::win32 {
namespace {

// A service holding `entries` names, answering as the remote access service
// does: too small a buffer gets error 603 and the size it needs.
struct Phonebook {
  DWORD entries;
  int calls = 0;
  bool sizes_set = true;

  DWORD operator()(RasEntryName* records, DWORD* size, DWORD* count) {
    ++calls;
    sizes_set = sizes_set && records[0].dwSize == sizeof(RasEntryName);
    const DWORD needed = entries * sizeof(RasEntryName);
    if (*size < needed) {
      *size = needed;
      return kErrorBufferTooSmall;
    }
    for (DWORD i = 0; i < entries; ++i) std::snprintf(records[i].szEntryName, 257, "Entry %lu", i);
    *count = entries;
    return 0;
  }
};

TEST(RasListing, MoreThanAHundredEntriesAreAllListed) {
  Phonebook book{150};
  std::vector<RasEntryName> records;
  DWORD count = 0;
  ASSERT_TRUE(Enumerate(&records, &count, [&](RasEntryName* r, DWORD* s, DWORD* n) { return book(r, s, n); }));
  EXPECT_EQ(count, 150u);
  EXPECT_EQ(std::string(records[149].szEntryName), "Entry 149");
  EXPECT_EQ(book.calls, 2);
  EXPECT_TRUE(book.sizes_set);
}

TEST(RasListing, AHundredFitTheFirstRoom) {
  Phonebook book{100};
  std::vector<RasEntryName> records;
  DWORD count = 0;
  ASSERT_TRUE(Enumerate(&records, &count, [&](RasEntryName* r, DWORD* s, DWORD* n) { return book(r, s, n); }));
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(book.calls, 1);
}

TEST(RasListing, AServiceThatNeverHasRoomEnoughIsGivenUpOn) {
  int calls = 0;
  std::vector<RasConnection> records;
  DWORD count = 0;
  // A list that keeps growing, then one that asks for no more room than it had.
  EXPECT_FALSE(Enumerate(&records, &count, [&](RasConnection*, DWORD* size, DWORD*) {
    ++calls;
    *size *= 2;
    return kErrorBufferTooSmall;
  }));
  EXPECT_EQ(calls, kEnumAttempts);
  EXPECT_FALSE(Enumerate(&records, &count, [](RasConnection*, DWORD*, DWORD*) { return kErrorBufferTooSmall; }));
  EXPECT_FALSE(Enumerate(&records, &count, [](RasConnection*, DWORD*, DWORD*) { return DWORD{632}; }));
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace velqo::platform::win32
