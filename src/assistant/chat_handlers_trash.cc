// The trash and the large and old files, through the guarded bridge methods. Emptying never
// happens from a phrase alone: a bin with anything in it is only asked about, and the page
// sends the token back when the user confirms.
#include <cmath>

#include "assistant/chat_dispatcher.h"
#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"
#include "base/text.h"

namespace tavro::assistant {

namespace {

// The English and Japanese large-file texts spell out "10 MB" themselves, so a change here needs
// the same change in chat_texts.
constexpr int LARGE_MIN_MB = 10;
// Both day counts are passed on to the old-file texts, so the wording follows whichever one was
// used.
constexpr int OLD_DAYS = 180;
constexpr int YEAR_DAYS = 365;

// The "error" field wins over "msg" whenever the key is present. A null, missing or empty text
// ends as the generic sentence, so the user never gets a blank error.
Json failed(const Json& r) {
  const std::string msg = r.contains("error") ? json_text(r["error"]) : json_text(r.value("msg", Json("")));
  return error_reply(msg.empty() ? "Something went wrong." : msg);
}

}  // namespace

// Shared tail of the two file finders: an error returns first, an empty list returns the given
// text, and only a non-empty list reaches set_items and the results reply.
Json ChatDispatcher::found_files(const Json& result, const std::string& header, const std::string& none) {
  if (result.contains("error")) return failed(result);
  Json items = Json::array();
  for (const Json& f : result.value("files", Json::array())) {
    Json item{{"path", f.value("path", "")}, {"name", f.value("name", "")}, {"kind", "file"}};
    // Megabytes become whole kilobytes, for example 10.5 gives 10752. Without a numeric size the
    // key is left out rather than shown as zero.
    if (f.contains("size_mb") && f["size_mb"].is_number())
      item["size_kb"] = std::round(f["size_mb"].get<double>() * 1024.0);
    items.push_back(std::move(item));
  }
  if (items.empty()) return info_reply(none);
  set_items(items);
  return _file_results_response(header, items);
}

std::optional<Json> ChatDispatcher::desktop_files(const std::string& intent, const std::string& message,
                                                  const std::string& lang) {
  const DesktopFilesSeam& seam = services_.desktop_files;
  const bool ja = lang == "ja";
  // Each branch tests its seam member before calling it, because a member may be unset.
  if (intent == "query_trash") {
    if (!seam.get_recycle_bin) return info_reply(chat_text::NOT_AVAILABLE);
    const Json bin = seam.get_recycle_bin();
    if (!bin.value("ok", false)) return failed(bin);
    return data_reply(chat_text::recycle_bin_text(lang, json_text(bin.value("items", Json(0))),
                                                  json_text(bin.value("size_str", Json("")))));
  }
  if (intent == "empty_trash") {
    if (!seam.empty_recycle_bin) return info_reply(chat_text::NOT_AVAILABLE);
    const Json r = seam.empty_recycle_bin("");
    // Tested before "ok", so a result that asks for confirmation is not reported as a failure when
    // "ok" is false or absent.
    if (r.value("needs_confirm", false)) {
      const std::string items = json_text(r.value("items", Json(0))), size = json_text(r.value("size_str", Json("")));
      Json reply = info_reply(ja ? chat_text::empty_bin_question(lang, items, size) : r.value("msg", ""));
      reply["confirm"] = Json{{"action", "empty_recycle_bin"}, {"token", r.value("token", "")}};
      return reply;
    }
    if (!r.value("ok", false)) return failed(r);
    return info_reply(ja ? std::string(chat_text::BIN_ALREADY_EMPTY_JA) : r.value("msg", ""));
  }
  if (intent == "large_files") {
    if (!seam.large_files) return info_reply(chat_text::NOT_AVAILABLE);
    const Json r = seam.large_files(LARGE_MIN_MB);
    const std::size_t total = r.value("total_found", std::size_t{0});
    // The header takes both the full count and the number listed, say 40 found and 20 shown. It is
    // built before the error check and simply dropped if that check or the empty case returns.
    return found_files(r, chat_text::large_files_header(lang, total, r.value("files", Json::array()).size()),
                       std::string(ja ? chat_text::NO_LARGE_FILES_JA : chat_text::NO_LARGE_FILES));
  }
  if (intent == "old_files") {
    if (!seam.old_files) return info_reply(chat_text::NOT_AVAILABLE);
    // "not used in a year" asks for a year; anything else gets the usual half year.
    const std::string low = ascii_lower(message);
    const int days = low.find("year") != std::string::npos || message.find("年") != std::string::npos ? YEAR_DAYS : OLD_DAYS;
    const Json r = seam.old_files(days);
    const std::size_t total = r.value("total_found", std::size_t{0});
    return found_files(r, chat_text::old_files_header(lang, total, r.value("files", Json::array()).size(), days),
                       chat_text::no_old_files(lang, days));
  }
  // No value means the intent is none of the four above, which differs from a reply saying that
  // something is unavailable.
  return std::nullopt;
}

}  // namespace tavro::assistant
