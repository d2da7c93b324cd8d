#pragma once

#include <string_view>

namespace kitmoor {

// "--article-test": the whole article road headless, in its own temporary catalog over the shipped
// content: every kind's editing, drafts, compile and save, the game's use of the saved articles,
// packs and preferences, and the dependency rules between articles and cars.
struct ArticleTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
    // An IoError "ARTICLE_TEST: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);
};

} // namespace kitmoor
