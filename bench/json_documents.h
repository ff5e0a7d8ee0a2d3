// Documents for the JSON benchmarks, made afresh on each run from a fixed
// seed: a large bank of synthesizer patches as the product writes them, and
// three documents in the style of widely used public test files (one mostly
// numbers, one mostly strings, one mostly nesting and small objects).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Document {
  std::string name;
  std::string text;
};

// `patches` patch documents in one bank object.
std::string patch_bank(std::size_t patches);
// Map outlines: polygons of longitude and latitude pairs with full digits.
std::string numbers_document(std::size_t points);
// A feed of posts: text with escapes, accents, other scripts and emoji.
std::string strings_document(std::size_t posts);
// An events catalogue: maps of ids to small objects, arrays of ids, nulls,
// and a branch nested 100 levels deep.
std::string nesting_document(std::size_t events);

// The four, about 20 to 50 MB each at `scale` 1.
std::vector<Document> benchmark_documents(double scale = 1);

}  // namespace bench
