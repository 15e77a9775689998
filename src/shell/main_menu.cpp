#include "shell/main_menu.h"

#include <string>

#include "shell/frame.h"

namespace tabula::shell {
namespace {

struct MenuLine {
  int row;
  int column;
  const char* text;
};

constexpr MenuLine kMenuLines[] = {
    {10, 20, "  C   =   Consulta Archivio "},
    {12, 20, "  L   =   LETTURA  CLASSIFICHE"},
    {14, 20, "  U   =   Uscita dal programma"},
    {16, 20, "  4   =   Ricostruzione chiavi"},
};

// Writes what the rebuild utility prints, as it arrives: line ends and
// carriage returns move the cursor, other control codes are dropped.
void WriteCommandOutput(Console& console, std::string_view output) {
  for (char c : output) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\n') {
      console.NewLine();
    } else if (byte == '\r') {
      console.MoveTo(console.row(), 1);
    } else if (byte == '\t') {
      int next_stop = ((console.column() - 1) / 8 + 1) * 8 + 1;
      while (console.column() < next_stop && console.column() > 1) console.Write(" ");
    } else if (byte >= 32 && byte != 127) {
      console.Write(std::string_view(&c, 1));
    }
  }
  console.Present();
}

}  // namespace

NextScreen MainMenu(Context& context) {
  Console& console = context.console;
  ScreenFrame(console, std::string(kMakerName) + context.ReleaseText, kMainTitle, 15);
  context.archive.OpenArchive();
  context.archive.RunIndexCommand("T\\1");
  std::uint32_t count = context.archive.RecordNumber();

  console.SetNormal();
  for (const MenuLine& line : kMenuLines) {
    console.MoveTo(line.row, line.column);
    console.WriteLine(line.text);
  }
  console.MoveTo(18, 10);
  console.Write("L'Archivio contiene num. ");
  console.WriteNumber(count);
  console.WriteLine("giocatori");

  for (;;) {
    switch (console.WaitKey()) {
      case '$':
        return {ScreenId::kRebuild};
      case 'C':
      case 'c':
        return {ScreenId::kConsultation};
      case 'L':
      case 'l':
        return {ScreenId::kRankingMenu};
      case 'U':
      case 'u':
      case kEscape:
        return {ScreenId::kEnd};
      default:
        break;  // ignored: the next key is read, nothing is redrawn
    }
  }
}

NextScreen RebuildKeys(Context& context) {
  Console& console = context.console;
  WaitScreen(console);
  console.Present();
  context.commands.Run(kRebuildCommand,
                       [&](std::string_view output) { WriteCommandOutput(console, output); });
  console.MoveTo(24, 1);
  console.NewLine();
  console.WriteLine("   CHIAVI RICOSTRUITE !!!  ");
  KeyWaitPrompt(console);
  return {ScreenId::kMainMenu};
}

void EndProgram(Context& context) {
  context.archive.IndexFileNumber = 1;
  context.archive.KeyFileBaseName = "TABULA";
  context.archive.CloseKeyFile();
  context.archive.ClosePlayerFile();
  context.console.Clear();
  context.console.Present();
}

}  // namespace tabula::shell
