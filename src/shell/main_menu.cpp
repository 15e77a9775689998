#include "shell/main_menu.h"

#include <string>

#include "console/frame.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tabula::shell {

using console::Console;
using console::kEscape;
namespace {

constexpr console::PlacedText kMenuLines[] = {
    {10, 20, "  C   =   Consulta Archivio "},
    {12, 20, "  L   =   LETTURA  CLASSIFICHE"},
    {14, 20, "  U   =   Uscita dal programma"},
    {16, 20, "  4   =   Ricostruzione chiavi"},
};

// Writes what the rebuild utility prints as it arrives, on the console from
// the cursor. Its text is UTF-8: a character becomes its code page 437
// byte, or "?" when the code page has none or the bytes are not valid UTF-8
// (each invalid byte, or each broken or invalid character, gives one "?").
// A character split across two pieces of output is kept whole. Of the
// control codes, line feed moves to the next row, carriage return to column
// 1 and tab to the next column after a multiple of 8; the others, Escape
// included, are dropped, so the utility cannot drive the terminal.
class CommandOutputWriter {
 public:
  explicit CommandOutputWriter(Console& console) : console_(console) {}

  void Write(std::string_view output) {
    for (char c : output) Take(static_cast<std::uint8_t>(c));
    console_.Present();
  }

 private:
  void Take(std::uint8_t byte) {
    switch (utf8_.Feed(byte)) {
      case platform::Utf8Decoder::Outcome::kPending:
        return;
      case platform::Utf8Decoder::Outcome::kCharacter:
        if (utf8_.character() < 0x80) {
          Control(byte);
        } else {
          Put(platform::UnicodeToCp437(utf8_.character()).value_or('?'));
        }
        return;
      case platform::Utf8Decoder::Outcome::kInvalid:
        Put('?');
        return;
      case platform::Utf8Decoder::Outcome::kBroken:
        Put('?');
        Take(byte);
        return;
    }
  }

  // An ASCII byte: a printable character or a control code.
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
  platform::Utf8Decoder utf8_;
};

// Says, on a row the menu leaves empty, when the archive cannot be consulted
// as it stands: centred between the double bars of row 3.
void WriteArchiveWarning(Console& console, const archive::Problem& problem) {
  std::string_view text;
  switch (problem.kind()) {
    case archive::ProblemKind::kNone:
    // A player file that cannot be read says so when it is read.
    case archive::ProblemKind::kUnreadable:
      return;
    case archive::ProblemKind::kEmpty:
      text = kEmptyArchiveText;
      break;
    case archive::ProblemKind::kInterruptedCommit:
      text = kInterruptedCommitText;
      break;
    default:
      text = kIndexMismatchText;
      break;
  }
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
  const archive::ReadSetResult& opened = context.archive.CheckArchive();
  WriteArchiveWarning(console, opened.interrupted_commit
                                   ? archive::Problem(archive::ProblemKind::kInterruptedCommit, "")
                                   : opened.check.problem);

  console.SetNormal();
  for (const console::PlacedText& line : kMenuLines) {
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
        return RebuildScreen{};
      case 'C':
      case 'c':
        return ConsultationScreen{};
      case 'L':
      case 'l':
        return RankingMenuScreen{};
      case 'U':
      case 'u':
      case kEscape:
        return EndScreen{};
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
  console.WriteLine(status == 0 ? "   CHIAVI RICOSTRUITE !!!  "
                                : "   CHIAVI NON RICOSTRUITE !!!  ");
  console::KeyWaitPrompt(console);
  return MainMenuScreen{};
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
