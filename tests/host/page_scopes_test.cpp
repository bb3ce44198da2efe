/*
 * Checks the bookkeeping that ties work to the document a page is showing, and the limits set on
 * clips. `PageScopes` gives a generation for each `begin`, and `find` answers only when the page
 * and its current generation both match, so a late result cannot land in the tables of a newer
 * document. `Handles` is the table kept inside such a scope, giving out ids that the page later
 * sends back as doubles. The last tests cover how a byte range is held against a clip's size and
 * how the decode limit is worded.
 */
#include "core/clip_limits.hpp"
#include "core/page_scopes.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <variant>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace page_scopes_test {

// A scope that says when it goes, as the clip reader's cancels its work when it goes.
struct CountedScope {
  // Shared by the tests of this file, so the exact counts below hold only while each test's
  // `PageScopes` is destroyed before the next test starts.
  static inline int alive = 0;
  CountedScope() { ++alive; }
  // With copies and moves deleted, `PageScopes` has to build a scope in place and leave it there,
  // and `alive` counts scopes rather than passing temporaries.
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;
  CountedScope(CountedScope&&) = delete;
  CountedScope& operator=(CountedScope&&) = delete;
  ~CountedScope() { --alive; }
  Handles<int> items;
};

TEST(PageScopes, WorkOfADocumentThePageLeftFindsNoScope) {
  PageScopes<CountedScope> pages;
  const auto first = pages.begin(7);
  CountedScope* scope = pages.find(7, first);
  ASSERT_NE(scope, nullptr);
  scope->items.add(1);
  // A reload: the page shows a new document. Work begun for the first finds nothing to store
  // its result in, and the new document starts with empty tables.
  const auto second = pages.begin(7);
  // From the second `begin` on, `scope` points to a destroyed object and must not be used.
  EXPECT_NE(first, second);
  EXPECT_EQ(pages.find(7, first), nullptr);
  ASSERT_NE(pages.find(7, second), nullptr);
  EXPECT_EQ(pages.find(7, second)->items.size(), 0U);
  // Two scopes were built and one is left: the reload destroys the old scope, it does not merely
  // hide it.
  EXPECT_EQ(CountedScope::alive, 1);
}

TEST(PageScopes, GenerationsAreNeverReusedAcrossPages) {
  PageScopes<CountedScope> pages;
  const auto a = pages.begin(1);
  const auto b = pages.begin(2);
  EXPECT_NE(a, b);
  // A generation of one page never finds another page's scope.
  EXPECT_EQ(pages.find(1, b), nullptr);
  EXPECT_EQ(pages.find(2, a), nullptr);
  // Page 3 was never begun, so even a generation that is current for page 1 finds nothing there.
  EXPECT_EQ(pages.find(3, a), nullptr);
}

TEST(PageScopes, APageThatClosesTakesItsScope) {
  {
    PageScopes<CountedScope> pages;
    const auto generation = pages.begin(4);
    pages.begin(5);
    EXPECT_EQ(CountedScope::alive, 2);
    pages.end(4);
    EXPECT_EQ(pages.find(4, generation), nullptr);
    EXPECT_EQ(CountedScope::alive, 1);
    EXPECT_EQ(pages.size(), 1U);
    // Ending a page that is already gone does nothing; page 5 keeps its scope.
    pages.end(4);
    EXPECT_EQ(pages.size(), 1U);
  }
  // Page 5 was never ended; its scope goes with `pages` at the end of the block.
  EXPECT_EQ(CountedScope::alive, 0);
}

TEST(Handles, IdsCountUpAndAreNeverGivenTwice) {
  Handles<std::shared_ptr<int>> handles;
  const auto first = handles.add(std::make_shared<int>(10));
  const auto second = handles.add(std::make_shared<int>(20));
  EXPECT_EQ(first, 1U);
  EXPECT_EQ(second, 2U);
  ASSERT_NE(handles.find(1), nullptr);
  // `find` gives a pointer to the stored `shared_ptr`, hence the two dereferences.
  EXPECT_EQ(**handles.find(1), 10);
  const auto taken = handles.take(1);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(**taken, 10);
  EXPECT_FALSE(handles.take(1).has_value());
  // Id 1 is free again after the `take`, yet the next id is 3. The size of 2 counts ids 2 and 3.
  EXPECT_EQ(handles.add(std::make_shared<int>(30)), 3U);
  EXPECT_EQ(handles.size(), 2U);
}

TEST(Handles, WhatThePageSendsAsAnIdMustBeAWholeNumber) {
  Handles<int> handles;
  handles.add(5);
  // Only id 1 exists. 2.0 is a whole number that was never given out, and the last value is 2^53 +
  // 2, beyond the range where a double can hold each integer. NaN and infinity must be turned away
  // before a conversion to an integer, which would be undefined for them.
  for (const double id : {-1.0, 1.5, 0.0, 2.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 9007199254740994.0}) {
    EXPECT_EQ(handles.find(id), nullptr) << id;
    EXPECT_FALSE(handles.take(id).has_value()) << id;
  }
  // The refused takes above left the one real entry in place.
  EXPECT_NE(handles.find(1.0), nullptr);
}

struct RangeCase {
  const char* name;
  double at;
  std::uint64_t length;
  std::uint64_t size;
  bool inside;
};

TEST(ClipRange, APieceMustLieInsideTheClip) {
  // A piece is inside when its offset plus its length is at most the size: 99 + 1 = 100 fits, 99 +
  // 2 = 101 does not. An empty piece may sit at 100, the very end, but not at 101.
  for (const auto& c : {
           RangeCase{"the whole clip", 0, 100, 100, true},
           RangeCase{"the last byte", 99, 1, 100, true},
           RangeCase{"nothing at the end", 100, 0, 100, true},
           RangeCase{"one byte past the end", 99, 2, 100, false},
           RangeCase{"starting past the end", 101, 0, 100, false},
           RangeCase{"a negative offset", -1, 1, 100, false},
           RangeCase{"a fractional offset", 0.5, 1, 100, false},
           RangeCase{"an offset that is no number", std::numeric_limits<double>::quiet_NaN(), 0,
                     100, false},
       }) {
    const auto range = range_in_clip(c.at, c.length, c.size);
    if (c.inside) {
      ASSERT_TRUE(std::holds_alternative<ClipRange>(range)) << c.name;
      // Only rows marked inside reach this cast; converting -1 or NaN to an unsigned integer would
      // be undefined.
      EXPECT_EQ(std::get<ClipRange>(range).offset, static_cast<std::uint64_t>(c.at)) << c.name;
      EXPECT_EQ(std::get<ClipRange>(range).length, c.length) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<Error>(range)) << c.name;
      EXPECT_EQ(std::get<Error>(range).text, "the range lies outside the clip") << c.name;
    }
  }
}

TEST(DecodeLimit, IsRefusedInTheWordsOfTheReadLimit) {
  EXPECT_EQ(decoded_too_large_text(max_decoded_bytes),
            "the decoded clip is too large (over 2147483648 bytes of samples; the most that can "
            "be decoded is 2 GiB)");
  // 3 << 20 is 3145728, so the limit is named in MiB here and in GiB above, next to the exact
  // count of bytes.
  EXPECT_EQ(decoded_too_large_text(std::uint64_t{3} << 20),
            "the decoded clip is too large (over 3145728 bytes of samples; the most that can be "
            "decoded is 3 MiB)");
}

} // namespace page_scopes_test
} // namespace trevalo
