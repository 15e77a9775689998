// Writes the seed corpora of the fuzz targets, made from generated archives:
// lists of a few sizes rebuilt by FPI's code at two name key lengths, each
// pair with a sequence of commands that walks it.
// The importer's reader gets generated official lists and the headers of
// the other two layouts.
//   make_seeds FOLDER    writes FOLDER/engine, FOLDER/checker,
//                        FOLDER/index_command, FOLDER/list_reader and
//                        FOLDER/companion and FOLDER/history
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/history.h"
#include "fpi/rebuild.h"
#include "fuzz_input.h"
#include "genlist/official_list.h"
#include "genlist/player_generator.h"
#include "testing/archive_fixture.h"
#include "testing/memory_file_system.h"

namespace {

// Writes in binary mode so that "\r\n" and zero bytes land unchanged; the temporary stream is
// closed at the end of the statement.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Commands over key file 1 holding "T.KEY": the name key searched and
// walked both ways, the rating key, and commands that must be refused.
std::vector<std::string> Commands(const std::string& players) {
  // Three bytes from offset 8 of the list's text become the name search text. The list must be at
  // least 11 bytes long, or substr throws.
  std::string surname = players.substr(8, 3);
  // "O" opens slot 1 first, so the commands after it find a file. The "N\\1" after "K\\1" then
  // walks a slot that was just closed.
  return {"O\\T.KEY\\1",  "T\\1",       "X",          "G\\1\\1\\" + surname,
          "N\\1",         "N\\1",       "P\\1",       "G\\2\\1\\2",
          "P\\1",         "N\\1",       "G\\1\\1\\\\", "G\\1\\1\\~",
          "/G/1/1/A",     "G\\3\\1\\A", "K\\1",       "N\\1",
          "O\\T.KEY\\x\\2", "Z"};
}

}  // namespace

// Returns 2 on a wrong argument count and 1 when a list size gives no usable pair.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  // Makes all six folders up front so that every Write below finds its folder; folders that
  // already exist are left as they are.
  for (const char* target : {"engine", "checker", "index_command", "list_reader", "companion", "history"}) {
    std::filesystem::create_directories(folder / target);
  }
  int written = 0;
  // Four list sizes times two key lengths make the eight pairs counted in `written`.
  for (std::uint32_t players : {1u, 7u, 60u, 400u}) {
    for (int key_length : {8, 32}) {
      tabula::testing::MemoryFileSystem files;
      std::string list = tabula::genlist::GeneratePlayers(players, players);
      files.SetFile("T.TXT", list);
      tabula::fpi::RebuildOptions options;
      options.name_key_length = key_length;
      tabula::fpi::RebuildResult result = tabula::fpi::RebuildKeyFiles(files, "T", nullptr, options);
      std::string map = files.Contents("T.MAP");
      std::string nodes = files.Contents("T.KEY");
      // The node file must fit PackPairInput's two-byte length of 65,535 at most; the map file is
      // not checked here.
      if (result.outcome != tabula::fpi::RebuildResult::Outcome::kDone || nodes.size() > 65535) {
        std::fprintf(stderr, "make_seeds: no pair for %u players\n", players);
        return 1;
      }
      std::string commands;
      for (const std::string& command : Commands(list)) commands += command + "\n";
      // For example, 60 players at key length 32 give the name "60-32".
      std::string name = std::to_string(players) + "-" + std::to_string(key_length);
      Write(folder / "engine" / name, tabula::fuzz::PackPairInput(map, nodes, commands));
      // The checker target reads no commands, so its seed carries an empty rest.
      Write(folder / "checker" / name, tabula::fuzz::PackPairInput(map, nodes, ""));
      // Written only on the key length 8 pass: the 18 commands become files such as "60-8-0" to
      // "60-8-17".
      if (key_length == 8) {
        int i = 0;
        for (const std::string& command : Commands(list)) {
          Write(folder / "index_command" / (name + "-" + std::to_string(i++)), command);
        }
      }
      ++written;
    }
  }
  for (std::uint32_t players : {1u, 20u, 200u}) {
    Write(folder / "list_reader" / ("official-" + std::to_string(players)),
          tabula::genlist::GenerateOfficialList(players, players));
  }
  // Lines end in "\r\n", which the reader's line splitter strips before reading.
  Write(folder / "list_reader" / "single",
        "ID Number      Name                               Fed Sex Tit  WTit OTit   FOA JAN23 Gms "
        "K  B-day Flag\r\n"
        "2000123        Rossi, Mario                       ITA M   GM                   2500  12  "
        "10 1980  \r\n");
  Write(folder / "list_reader" / "older",
        "ID number Name                              Titl Fed  JUL12 Games  Born  Flag\r\n"
        "2000123   Rossi, Mario                      g    ITA  2500  12     1980  \r\n");
  // The companion: a set written with one, its manifest then the file.
  for (std::uint32_t players : {1u, 30u, 300u}) {
    tabula::testing::MemoryFileSystem files;
    std::vector<tabula::testing::PlayerSpec> specs;
    std::vector<tabula::archive::CompanionRow> rows;
    std::string texts;
    for (std::uint32_t i = 0; i < players; ++i) {
      specs.push_back({"Player, N" + std::to_string(i)});
      tabula::archive::CompanionRow row;
      // Every seventh player gets a high id. For example, i = 0 gives 537000000, i = 1 gives 1001
      // and i = 7 gives 537000007.
      row.id = i % 7 == 0 ? 537000000 + i : 1000 + i;
      // For example, i = 3 gives {1503, 1600, 1403} and i = 4 gives {1504, 0, 1404}; the second
      // rating is set only when i is a multiple of 3.
      row.rating = {static_cast<std::uint16_t>(1500 + i % 900), static_cast<std::uint16_t>(i % 3 ? 0 : 1600),
                    static_cast<std::uint16_t>(1400 + i % 50)};
      row.federation = {'I', 'T', static_cast<char>('A' + i % 3)};
      // Every fifth row points at its titles text by its offset in `texts`, where each text is
      // stored as one length byte followed by the text.
      if (i % 5 == 0) {
        row.text = static_cast<std::uint32_t>(texts.size());
        const std::string titles = tabula::archive::TitlesText("GM", "", "IA,FA", "AGM");
        texts += static_cast<char>(titles.size());
        texts += titles;
      }
      rows.push_back(row);
    }
    tabula::testing::WriteSet(files, specs, rows, texts);
    // The newline between manifest and companion is where companion_fuzz looks for the first blank
    // line that splits them.
    Write(folder / "companion" / ("set-" + std::to_string(players)),
          files.Contents("TABULA.SET") + "\n" + files.Contents("TABULA.REC"));
  }
  // The history: months of small lists added in and out of order.
  for (std::uint32_t players : {1u, 30u, 300u}) {
    tabula::testing::MemoryFileSystem files;
    // Months are added out of order, 3 then 1, 2 and 5. Month 2 carries one rating kind and the
    // others carry all of them.
    for (int month : {3, 1, 2, 5}) {
      std::vector<tabula::archive::HistoryRow> rows;
      for (std::uint32_t i = 0; i < players; ++i) {
        // A different few players are missing each month. Month 1 drops i = 10, 21 and so on,
        // while month 3 drops i = 8, 19 and so on.
        if ((i + static_cast<std::uint32_t>(month)) % 11 == 0) continue;
        // month / 4 is 0 for months 1 to 3 and 1 for month 5, so players change federation letter
        // in month 5 only.
        rows.push_back({i % 7 == 0 ? 537000000 + i : 1000 + i,
                        {static_cast<std::uint16_t>(1500 + (i * month) % 900), static_cast<std::uint16_t>(i % 3 ? 0 : 1600),
                         static_cast<std::uint16_t>(1400 + i % 50)},
                        {'I', 'T', static_cast<char>('A' + (i + static_cast<std::uint32_t>(month / 4)) % 3)}});
      }
      (void)tabula::archive::AddToHistory(files, "T", tabula::platform::MakeMonth(2025, month),
                                    month == 2 ? 1 : tabula::archive::kAllRatingKinds, rows);
    }
    Write(folder / "history" / ("months-" + std::to_string(players)), files.Contents("T.HIS"));
  }
  // `written` counts only the eight key file pairs, not the list, companion or history seeds.
  std::printf("make_seeds: %d archives into %s\n", written, folder.c_str());
  return 0;
}
