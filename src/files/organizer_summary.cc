/*
 * Builds a prompt from a folder scan's category figures and passes it to the configured generator
 * for a short recommendation. The answer has "summary" and "model" in every case: both empty
 * without categories, a fixed sentence with an empty model when there is no reply, else the
 * trimmed reply and a model name.
 */
#include "base/text.h"
#include "files/organizer.h"

namespace tavro::files {

namespace {

constexpr std::size_t SUMMARY_CATEGORIES = 8;
constexpr const char* DEFAULT_MODEL = "qwen2.5:3b";

// Strings are used as they are, because dump would put quotes round them; a count of 12 becomes
// "12" and a missing key empty text.
std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// Which categories to tidy first, in the model's words; fixed advice when it cannot answer.
Json Organizer::get_organize_summary(const Json& scan_result, const std::string& lang) const {
  const Json none{{"summary", ""}, {"model", ""}};
  if (!scan_result.is_object() || !scan_result.contains("categories") || !scan_result["categories"].is_object() ||
      scan_result["categories"].empty())
    return none;
  std::vector<std::string> lines;
  for (const auto& [name, category] : scan_result["categories"].items()) {
    // The limit is on lines written, so entries that are not objects do not use up a place.
    if (lines.size() == SUMMARY_CATEGORIES) break;
    if (!category.is_object()) continue;
    lines.push_back("- " + name + ": " + text_of(category, "count") + " files, " + text_of(category, "total_fmt"));
  }
  const std::string prompt =
      "You are a file organization assistant. A user's folder has " + text_of(scan_result, "total_files") + " files (" +
      text_of(scan_result, "total_fmt") + ") across these categories:\n" + join(lines, "\n") + "\n\nIn " +
      (lang == "ja" ? "Japanese" : "English") +
      ", write 2-3 short sentences recommending which categories to organize first and why. Be specific about the "
      "biggest wins. No markdown, no bullets.";
  std::optional<ModelReply> reply;
  if (config_.generate) reply = config_.generate(prompt);
  if (!reply) {
    return Json{{"summary", lang == "ja" ? "最も大きなカテゴリから整理を始めることをお勧めします。"
                                         : "Start with the largest categories to get the most impact."},
                {"model", ""}};
  }
  // DEFAULT_MODEL only labels a reply that names no model; it does not choose one for the call.
  return Json{{"summary", std::string(trim(reply->response))}, {"model", reply->model.empty() ? DEFAULT_MODEL : reply->model}};
}

}  // namespace tavro::files
