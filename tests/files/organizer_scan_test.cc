/*
 * Checks the read-only half of the organizer: how names map to categories, how a folder gets its
 * log name, what a scan reports and what advice is made from it. The scan's JSON is the input of
 * both downloads_summary and get_organize_summary, so these tests pass it on as it came. The model
 * is replaced by the rig, which records the prompt and gives back a set reply or none.
 */
#include <gtest/gtest.h>

#include "files/organizer_categories.h"
#include "files/organizer_paths.h"
#include "files/organizer_scan.h"
#include "organizer_fixture.h"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using testing::OrganizerRig;

TEST(OrganizerCategories, ExtensionsMapToTheirRows) {
  // The text after the last dot decides, in any case: a.b.c.py is Code and photo.JPG an image. A
  // leading dot starts no extension and a trailing dot leaves an empty one, so .bashrc and
  // "notes." go to Other.
  const struct {
    const char* name;
    const char* category;
  } cases[] = {
      {"backup.sql", "Data"},       {"photo.JPG", "Images"},  {"archive.tar.gz", "Archives"}, {"README", "Other"},
      {"notes.", "Other"},          {"deck.Key", "Presentations"}, {".bashrc", "Other"},     {"x.woff2", "Fonts"},
      {"setup.exe", "Installers"},  {"song.flac", "Audio"},   {"a.b.c.py", "Code"},
  };
  for (const auto& c : cases) EXPECT_EQ(category_of(c.name).name, c.category) << c.name;
  EXPECT_EQ(other_category().icon, "\U0001F4C1");
  EXPECT_EQ(other_category().color, "#5A6478");
  EXPECT_EQ(extension_of("notes."), "");
  EXPECT_EQ(extension_of("Makefile"), "");
}

TEST(OrganizerPaths, LogKeyIgnoresCaseAndNameKeepsLettersOfAnyScript) {
  // Paths that differ only in case share one key and so one log.
  EXPECT_EQ(folder_key("/home/Ann/Downloads"), folder_key("/home/ann/downloads"));
  // SHA-1 of the lower-cased path, letters of every script lower-cased too.
  EXPECT_EQ(folder_key("/home/Ann/Downloads"), "7246989d8658c995");
  EXPECT_EQ(folder_key("/home/ÅSA/Téléchargements"), "0449cf01682745c4");
  EXPECT_EQ(folder_key("/home/ÅSA/Téléchargements"), folder_key("/home/åsa/TÉLÉCHARGEMENTS"));
  EXPECT_NE(folder_key("/home/ann/downloads"), folder_key("/home/bob/downloads"));
  // Sixteen hex digits, 64 of the 160 bits of a SHA-1.
  EXPECT_EQ(folder_key("/x").size(), 16u);
  // Blanks and punctuation drop out of the readable part; the key after the hyphen still tells
  // such folders apart.
  EXPECT_TRUE(log_stem("/home/ann/My Files (2)!").starts_with("MyFiles2-"));
  EXPECT_TRUE(log_stem("/home/ann/ダウンロード 🎉").starts_with("ダウンロード-"));
  // With no character left to keep, the word "folder" fills in, so the name never starts with the
  // hyphen.
  EXPECT_TRUE(log_stem("/home/ann/!!!").starts_with("folder-"));
  // The readable part is cut at 40 characters, here from 60, which puts the hyphen at index 40.
  EXPECT_EQ(log_stem("/a/" + std::string(60, 'z')).find('-'), 40u);
}

TEST(OrganizerScan, GroupsCountsAndOrdersTheFiles) {
  OrganizerRig rig;
  rig.file("big.pdf", std::string(5000, 'a'));
  rig.file("small.txt", "ab");
  rig.file("photo.JPG", std::string(3000, 'b'));
  rig.file("backup.sql", "ss");
  rig.file("README", "r");
  rig.file(".hidden", "h");
  fs::create_directories(rig.folder / "Images");
  fs::create_directories(rig.folder / "Code");
  fs::create_directories(rig.folder / "images");
  fs::create_directories(rig.folder / "Other");
  fs::create_symlink(rig.folder / "big.pdf", rig.folder / "link.pdf");

  const Json r = rig.make().scan_folder(rig.folder);
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["folder"], rig.folder.string());
  // big.pdf, small.txt, photo.JPG, backup.sql and README. The hidden file and the link are in
  // neither the count nor the size.
  EXPECT_EQ(r["total_files"], 5);
  EXPECT_EQ(r["total_size"], 5000 + 2 + 3000 + 2 + 1);
  EXPECT_EQ(r["skipped"], 1);
  // Four folders were made and two count, so neither every folder nor every spelling of a category
  // name qualifies.
  EXPECT_EQ(r["already_organized"], 2);
  EXPECT_EQ(r["category_count"], 4);
  std::vector<std::string> order;
  for (const auto& [name, c] : r["categories"].items()) order.push_back(name);
  // Largest total first: 5002, 3000, 2 and 1 bytes.
  EXPECT_EQ(order, (std::vector<std::string>{"Documents", "Images", "Data", "Other"}));
  const Json& docs = r["categories"]["Documents"];
  EXPECT_EQ(docs["count"], 2);
  EXPECT_EQ(docs["files"][0]["name"], "big.pdf");
  // 5000 / 1024 is 4.88, shown rounded to whole kilobytes.
  EXPECT_EQ(docs["files"][0]["fmt"], "5 KB");
  EXPECT_EQ(docs["files"][0]["ext"], "pdf");
  EXPECT_EQ(docs["files"][0]["path"], (rig.folder / "big.pdf").string());
  // Ten characters, the length of a date such as 2026-03-14. The value itself depends on when the
  // test runs.
  EXPECT_EQ(docs["files"][0]["modified"].get<std::string>().size(), 10u);
  EXPECT_EQ(r["categories"]["Other"]["icon"], "\U0001F4C1");

  const auto summary = downloads_summary(r);
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["categories"]["Images"]["count"], 1);
  // The summary keeps the counts but leaves out the file lists.
  EXPECT_FALSE((*summary)["categories"]["Images"].contains("files"));
}

TEST(OrganizerScan, StopsAtTheLimitAndReportsBadFolders) {
  OrganizerRig rig;
  for (int i = 0; i < 2500; ++i) rig.file("f" + std::to_string(i) + ".txt", "x");
  Organizer org = rig.make();
  const Json r = org.scan_folder(rig.folder);
  EXPECT_EQ(r["total_files"], 2000);
  // The 500 files beyond the limit are not reported as skipped.
  EXPECT_EQ(r["skipped"], 0);

  const Json missing = org.scan_folder(rig.root / "nope");
  // An error still carries an empty categories object, so a reader of that key needs no special
  // case.
  EXPECT_EQ(missing, (Json{{"error", "Folder does not exist"}, {"categories", Json::object()}}));
  EXPECT_FALSE(downloads_summary(missing));
  // Protecting a root covers the folders below it too.
  Organizer guarded = rig.make({{rig.root.path(), {}}});
  EXPECT_EQ(guarded.scan_folder(rig.folder)["error"], "Protected folder");
}

TEST(OrganizerSummary, PromptAndOfflineAdvice) {
  OrganizerRig rig;
  rig.file("a.pdf", std::string(2048, 'a'));
  rig.file("b.png", "b");
  Organizer org = rig.make();
  const Json scan = org.scan_folder(rig.folder);

  EXPECT_EQ(org.get_organize_summary(Json{{"categories", Json::object()}}, "en"), (Json{{"summary", ""}, {"model", ""}}));
  // With nothing to organize the model is not asked at all.
  EXPECT_TRUE(rig.last_prompt.empty());

  // No reply is set yet, so fixed advice in the requested language comes back, and the empty model
  // name shows that no model wrote it.
  Json offline = org.get_organize_summary(scan, "ja");
  EXPECT_EQ(offline["summary"], "最も大きなカテゴリから整理を始めることをお勧めします。");
  EXPECT_EQ(offline["model"], "");
  EXPECT_EQ(org.get_organize_summary(scan, "en")["summary"], "Start with the largest categories to get the most impact.");
  // The prompt was still built and sent before falling back. The sizes are 2048 + 1 bytes, hence 2
  // KB.
  EXPECT_EQ(rig.last_prompt,
            "You are a file organization assistant. A user's folder has 2 files (2 KB) across these categories:\n"
            "- Documents: 1 files, 2 KB\n- Images: 1 files, 1 B\n\nIn English, write 2-3 short sentences "
            "recommending which categories to organize first and why. Be specific about the biggest wins. No "
            "markdown, no bullets.");

  // The blanks around the text must be gone from the summary.
  rig.model_reply = ModelReply{"  Tidy Documents first.  ", ""};
  EXPECT_EQ(org.get_organize_summary(scan, "ja"), (Json{{"summary", "Tidy Documents first."}, {"model", "qwen2.5:3b"}}));
  EXPECT_NE(rig.last_prompt.find("In Japanese,"), std::string::npos);
}

}  // namespace
}  // namespace tavro::files
