// The chat's trash and file-finder phrases against the real trash of a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app_fixture.h"
#include "fakes/temp_dir.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

// Helpers for phrase tests that go through the same facade as the page. The fixture supplies
// home(), call(), the clock and the recorder of opened URIs, so a phrase and a direct method call
// act on the same files and can be checked against each other.
class ChatTrash : public ::testing::Test, protected AppFixture {
 protected:
  // Sends one message with its language code as the two positional arguments of the "chat" method
  // and returns the whole reply, since the tests read its type, items and confirm parts as well as
  // its text.
  Json chat(const std::string& message, const std::string& lang = "en") {
    return call("chat", Json::array({message, lang}));
  }
  // Writes a file of the given size into the home folder and moves it to the trash. The result is
  // the path the move reports under "trashed", or an empty text if there is none; a failed move is
  // recorded but does not stop the test.
  std::string trash(const std::string& name, std::size_t bytes) {
    fakes::write_text_file(home() / name, std::string(bytes, 'x'));
    const Json moved = call("delete_to_recycle_bin", Json::array({(home() / name).string()}));
    EXPECT_EQ(moved["ok"], true) << moved;
    return moved.value("trashed", "");
  }
};

TEST_F(ChatTrash, EmptyingAsksFirstAndEmptiesOnlyWithTheToken) {
  EXPECT_EQ(chat("empty the trash")["content"], "Recycle Bin is already empty.");
  EXPECT_EQ(chat("ごみ箱を空にして", "ja")["content"], "ごみ箱はすでに空です。");

  const std::string a = trash("a.txt", 2048);
  // The two files make 2048 + 1 = 2049 bytes, about 0.002 MB, so the size reads 0.0 MB while the
  // count reads 2.
  trash("b.txt", 1);
  EXPECT_EQ(chat("recycle bin")["content"], "Recycle Bin: 2 item(s), 0.0 MB.");
  EXPECT_EQ(chat("ゴミ箱", "ja")["content"], "ごみ箱: 2 個の項目、0.0 MB。");

  const Json ja = chat("empty the recycle bin", "ja");
  EXPECT_EQ(ja["content"], "ごみ箱の 2 個の項目（0.0 MB）を完全に削除しますか？この操作は元に戻せません。");
  // A second question while the first is still open: it must get a token of its own, which the
  // comparison with the Japanese answer's token proves.
  const Json ask = chat("clear the recycle bin");
  EXPECT_EQ(ask["content"], "Permanently delete 2 item(s) (0.0 MB) from the Recycle Bin? This cannot be undone.");
  ASSERT_EQ(ask["confirm"]["action"], "empty_recycle_bin");
  const std::string token = ask["confirm"]["token"];
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, ja["confirm"]["token"]);

  // Asking, twice, deleted nothing.
  EXPECT_EQ(call("get_recycle_bin")["items"], 2);
  EXPECT_TRUE(fs::exists(a));

  EXPECT_EQ(call("empty_recycle_bin", Json::array({"not-a-token"}))["msg"], "Confirmation expired. Try again.");
  EXPECT_EQ(call("get_recycle_bin")["items"], 2);
  EXPECT_EQ(call("empty_recycle_bin", Json::array({token}))["msg"], "Recycle Bin emptied.");
  EXPECT_EQ(call("get_recycle_bin")["items"], 0);
  EXPECT_FALSE(fs::exists(a));
  // The token worked once just above, so its second use has to be answered like an unknown one.
  EXPECT_EQ(call("empty_recycle_bin", Json::array({token}))["msg"], "Confirmation expired. Try again.");
}

TEST_F(ChatTrash, LargeAndOldFilesComeAsAnOpenableList) {
  EXPECT_EQ(chat("largest files")["content"], "No files of 10 MB or more found in your home folders.");
  const fs::path big = home() / "Videos/big.mkv", bigger = home() / "Videos/bigger.mkv";
  fakes::write_text_file(big, "");
  fakes::write_text_file(bigger, "");
  // 11u << 20 is 11 x 1,048,576 = 11,534,336 bytes, just over the 10 MB limit. The other file has
  // 30 MB, which is 30 x 1024 = 30720 in size_kb, and small.bin with its single byte stays out.
  fs::resize_file(big, 11u << 20);     // sparse: the size counts, not the blocks
  fs::resize_file(bigger, 30u << 20);
  fakes::write_text_file(home() / "Videos/small.bin", "s");

  const Json large = chat("biggest files");
  EXPECT_EQ(large["type"], "file_results");
  EXPECT_EQ(large["content"], "Found **2** file(s) of 10 MB or more. The largest 2:");
  ASSERT_EQ(large["items"].size(), 2u);
  EXPECT_EQ(large["items"][0]["path"], bigger.string());
  EXPECT_EQ(large["items"][0]["size_kb"], 30 * 1024);
  EXPECT_EQ(chat("大きいファイル", "ja")["content"], "10 MB 以上のファイルが **2** 件見つかりました。大きい順に 2 件:");
  // The list is the chat's last list: an ordinal opens its entry.
  chat("biggest files");
  chat("open the 2nd");
  ASSERT_FALSE(launch.uris.empty());
  // The order is largest first, so the second entry is the 11 MB file. The search cannot match the
  // wrong one, because "bigger.mkv" does not contain "big.mkv".
  EXPECT_NE(launch.uris.back().find("big.mkv"), std::string::npos);

  // Old files, measured against the application's clock.
  const auto now = os.clock.now();
  // Backdates a file by whole days. The time is converted from the system clock to the file clock
  // because last_write_time takes only the latter.
  const auto stamp = [&](const fs::path& p, int days) {
    fs::last_write_time(p, std::chrono::file_clock::from_sys(now - std::chrono::days(days)));
  };
  // With limits of 180 and 365 days, 200 days passes only the first, 400 days passes both and 10
  // days passes neither. Hence two files in the first answer and one in the second.
  stamp(big, 200);
  stamp(bigger, 400);
  stamp(home() / "Videos/small.bin", 10);
  const Json half = chat("old files I haven't used");
  EXPECT_EQ(half["content"], "Found **2** file(s) not changed in 180 days. The largest 2:");
  const Json year = chat("files not used in a year");
  EXPECT_EQ(year["content"], "Found **1** file(s) not changed in 365 days. The largest 1:");
  EXPECT_EQ(year["items"][0]["name"], "bigger.mkv");
}

}  // namespace
}  // namespace tavro::app
