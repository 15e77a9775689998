#include "shell/main_menu.h"

#include <string>

#include "console/frame.h"
#include "platform/cp437.h"

namespace tabula::shell {

using console::Console;
using console::kEscape;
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

// Writes what the rebuild utility prints as it arrives. Its text is UTF-8:
// each character becomes its code page 437 byte, or "?" when it has none;
// line ends and carriage returns move the cursor; other control codes are
// dropped. A character split across two pieces of output is kept whole.
class CommandOutputWriter {
 public:
  explicit CommandOutputWriter(Console& console) : console_(console) {}

  void Write(std::string_view output) {
    for (char c : output) Take(static_cast<std::uint8_t>(c));
    console_.Present();
  }

 private:
  void Take(std::uint8_t byte) {
    if (missing_ > 0 && (byte & 0xC0) == 0x80) {
      value_ = (value_ << 6) | (byte & 0x3F);
      if (--missing_ == 0) Put(platform::UnicodeToCp437(value_).value_or('?'));
      return;
    }
    if (missing_ > 0) {  // broken sequence: drop it, then read this byte afresh
      missing_ = 0;
      Put('?');
    }
    if (byte < 0x80) {
      Control(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      value_ = byte & 0x1F;
      missing_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      value_ = byte & 0x0F;
      missing_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      value_ = byte & 0x07;
      missing_ = 3;
    } else {
      Put('?');
    }
  }

  void Control(std::uint8_t byte) {
    if (byte == '\n') {
      console_.NewLine();
    } else if (byte == '\r') {
      console_.MoveTo(console_.row(), 1);
    } else if (byte == '\t') {
      do console_.Write(" ");
      while ((console_.column() - 1) % 8 != 0 && console_.column() > 1);
    } else if (byte >= 32 && byte != 127) {
      Put(byte);
    }
  }

  void Put(std::uint8_t byte) {
    char c = static_cast<char>(byte);
    console_.Write(std::string_view(&c, 1));
  }

  Console& console_;
  int missing_ = 0;
  char32_t value_ = 0;
};

// Says, on a row the menu leaves empty, when the archive cannot be consulted
// as it stands: centred between the double bars of row 3.
void WriteArchiveWarning(Console& console, archive::ArchiveState state) {
  std::string_view text;
  if (state == archive::ArchiveState::kMismatch) text = kIndexMismatchText;
  if (state == archive::ArchiveState::kEmpty) text = kEmptyArchiveText;
  if (text.empty()) return;
  constexpr int kFirstColumn = 2;
  constexpr int kWidth = 78;
  console.MoveTo(3, kFirstColumn + (kWidth - static_cast<int>(text.size())) / 2);
  console.Write(text);
}

}  // namespace

NextScreen MainMenu(Context& context) {
  Console& console = context.console;
  console::ScreenFrame(console, std::string(kMakerName) + context.ReleaseText, kMainTitle, 15);
  context.archive.OpenArchive();
  context.archive.RunIndexCommand("T\\1");
  std::uint32_t count = context.archive.RecordNumber();
  WriteArchiveWarning(console, context.archive.CheckAgainstCount(context.archive.status(), count));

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
  console::WaitScreen(console);
  console.Present();
  CommandOutputWriter writer(console);
  int status =
      context.commands.Run(kRebuildCommand, [&](std::string_view output) { writer.Write(output); });
  console.MoveTo(24, 1);
  console.NewLine();
  // Only a utility that ended with status 0 has rebuilt the keys; one that
  // failed or could not be started has said why above.
  console.WriteLine(status == 0 ? "   CHIAVI RICOSTRUITE !!!  " : "   CHIAVI NON RICOSTRUITE !!!  ");
  console::KeyWaitPrompt(console);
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
