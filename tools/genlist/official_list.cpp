/*
 * Builds each line of a synthetic fixed-width rating list from nothing but a seed and a player
 * index. MakeOfficialPlayer seeds its own Random from both and draws every field in a fixed order.
 * GenerateOfficialLines then lays the fields out through Append with the widths in kColumns and
 * pads the line to the header's width. No state carries from one player to the next, so any range
 * of indexes can be generated alone, which is what lets callers write the list in batches.
 * OfficialHeader uses the same kColumns, so header and lines share one layout.
 */
#include "genlist/official_list.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "genlist/random.h"

namespace tabula::genlist {
namespace {

// Surnames are drawn by index over the whole 16-place array, so each entry should fill all its
// places; a short list would leave empty names that can be drawn.
struct Federation {
  std::string_view code;
  int weight;  // share of the players, in thousandths
  std::array<std::string_view, 16> surnames;
  std::array<std::string_view, 8> men;
  std::array<std::string_view, 6> women;
};

// clang-format off
constexpr Federation kFederations[] = {
    {"ITA", 35, {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo", "Ricci",
                 "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini", "D'Amico"},
     {"Marco", "Luca", "Giuseppe", "Francesco", "Alessandro", "Andrea", "Matteo", "Lorenzo"},
     {"Giulia", "Francesca", "Chiara", "Sara", "Martina", "Elena"}},
    {"IND", 110, {"Kumar", "Sharma", "Singh", "Patel", "Reddy", "Gupta", "Iyer", "Nair",
                  "Rao", "Das", "Joshi", "Menon", "Pillai", "Verma", "Mishra", "Ghosh"},
     {"Rajesh", "Rakesh", "Arjun", "Vishal", "Aditya", "Rahul", "Srinath", "Karthik"},
     {"Aadya", "Priya", "Divya", "Lakshmi", "Ananya", "Harika"}},
    {"RUS", 90, {"Ivanov", "Smirnov", "Kuznetsov", "Popov", "Vasiliev", "Petrov", "Sokolov",
                 "Mikhailov", "Novikov", "Fedorov", "Morozov", "Volkov", "Alekseev", "Lebedev",
                 "Semenov", "Egorov"},
     {"Alexander", "Dmitry", "Sergey", "Andrey", "Alexey", "Vladimir", "Mikhail", "Ivan"},
     {"Anna", "Elena", "Olga", "Natalia", "Ekaterina", "Tatiana"}},
    {"GER", 70, {"Mueller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner",
                 "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Neumann",
                 "Schwarz"},
     {"Thomas", "Michael", "Andreas", "Stefan", "Christian", "Juergen", "Markus", "Frank"},
     {"Sabine", "Petra", "Claudia", "Julia", "Katrin", "Anja"}},
    {"FRA", 60, {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand",
                 "Leroy", "Moreau", "Simon", "Laurent", "Lefebvre", "Michel", "Garcia", "David"},
     {"Jean", "Pierre", "Nicolas", "Julien", "Sebastien", "Laurent", "Olivier", "Maxime"},
     {"Marie", "Sophie", "Camille", "Julie", "Nathalie", "Claire"}},
    {"ESP", 60, {"Garcia", "Fernandez", "Gonzalez", "Rodriguez", "Lopez", "Martinez", "Sanchez",
                 "Perez", "Gomez", "Martin", "Jimenez", "Ruiz", "Hernandez", "Diaz", "Moreno",
                 "Alvarez"},
     {"Antonio", "Jose", "Manuel", "Francisco", "David", "Javier", "Daniel", "Carlos"},
     {"Maria", "Carmen", "Lucia", "Laura", "Marta", "Cristina"}},
    {"USA", 45, {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson",
                 "Anderson", "Taylor", "Moore", "Jackson", "White", "Harris", "Clark", "Lewis"},
     {"James", "John", "Robert", "Michael", "David", "William", "Daniel", "Matthew"},
     {"Jennifer", "Jessica", "Emily", "Sarah", "Ashley", "Megan"}},
    {"POL", 45, {"Nowak", "Kowalski", "Wisniewski", "Wojcik", "Kowalczyk", "Kaminski",
                 "Lewandowski", "Zielinski", "Szymanski", "Wozniak", "Dabrowski", "Kozlowski",
                 "Jankowski", "Mazur", "Kwiatkowski", "Krawczyk"},
     {"Piotr", "Krzysztof", "Tomasz", "Pawel", "Michal", "Marcin", "Jakub", "Kamil"},
     {"Anna", "Katarzyna", "Magdalena", "Agnieszka", "Joanna", "Monika"}},
    {"TUR", 60, {"Yilmaz", "Kaya", "Demir", "Sahin", "Celik", "Yildiz", "Yildirim", "Ozturk",
                 "Aydin", "Ozdemir", "Arslan", "Dogan", "Kilic", "Aslan", "Cetin", "Kara"},
     {"Mehmet", "Mustafa", "Ahmet", "Ali", "Huseyin", "Emre", "Burak", "Can"},
     {"Ayse", "Fatma", "Zeynep", "Elif", "Ekin", "Betul"}},
    {"IRI", 35, {"Mohammadi", "Hosseini", "Ahmadi", "Rezaei", "Moradi", "Karimi", "Rahimi",
                 "Hashemi", "Ghasemi", "Jafari", "Sadeghi", "Heidari", "Ebrahimi", "Tehrani",
                 "Nazari", "Mousavi"},
     {"Ali", "Reza", "Mohammad", "Amir", "Hossein", "Mehdi", "Parham", "Pouya"},
     {"Sara", "Zahra", "Maryam", "Atousa", "Mitra", "Ghazal"}},
    {"UKR", 25, {"Kovalenko", "Tkachenko", "Bondarenko", "Kravchenko", "Oliynyk", "Shevchuk",
                 "Polishchuk", "Lysenko", "Rudenko", "Savchenko", "Marchenko", "Boyko",
                 "Moroz", "Pavlenko", "Kozak", "Melnyk"},
     {"Oleksandr", "Andriy", "Yuriy", "Vasyl", "Bohdan", "Taras", "Mykola", "Petro"},
     {"Olena", "Iryna", "Natalia", "Oksana", "Yulia", "Mariya"}},
    {"SRB", 30, {"Jovanovic", "Petrovic", "Nikolic", "Markovic", "Djordjevic", "Stojanovic",
                 "Ilic", "Stankovic", "Pavlovic", "Milosevic", "Popovic", "Todorovic",
                 "Zivkovic", "Kostic", "Ristic", "Lazic"},
     {"Milan", "Nikola", "Marko", "Stefan", "Dusan", "Aleksandar", "Nemanja", "Ivan"},
     {"Jelena", "Milica", "Ivana", "Marija", "Ana", "Dragana"}},
    {"ARG", 30, {"Gonzalez", "Rodriguez", "Gomez", "Fernandez", "Lopez", "Diaz", "Martinez",
                 "Perez", "Romero", "Sosa", "Alvarez", "Torres", "Ruiz", "Ramirez", "Flores",
                 "Acosta"},
     {"Juan", "Carlos", "Jorge", "Luis", "Diego", "Martin", "Pablo", "Sebastian"},
     {"Maria", "Florencia", "Agustina", "Camila", "Valentina", "Sofia"}},
    {"ENG", 25, {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies",
                 "Robinson", "Wright", "Thompson", "Evans", "Walker", "White", "Roberts", "Green"},
     {"David", "Paul", "Andrew", "Mark", "Richard", "Peter", "Simon", "Christopher"},
     {"Sarah", "Emma", "Claire", "Rachel", "Lucy", "Katherine"}},
    {"HUN", 25, {"Nagy", "Kovacs", "Toth", "Szabo", "Horvath", "Varga", "Kiss", "Molnar", "Nemeth",
                 "Farkas", "Balogh", "Papp", "Takacs", "Juhasz", "Lakatos", "Meszaros"},
     {"Laszlo", "Istvan", "Jozsef", "Zoltan", "Sandor", "Gabor", "Ferenc", "Attila"},
     {"Zsuzsa", "Eva", "Katalin", "Judit", "Ildiko", "Anita"}},
    {"CHN", 20, {"Wang", "Li", "Zhang", "Liu", "Chen", "Yang", "Huang", "Zhao", "Wu", "Zhou", "Xu",
                 "Sun", "Ma", "Zhu", "Hu", "Guo"},
     {"Wei", "Hao", "Jun", "Lei", "Yi", "Chao", "Peng", "Yu"},
     {"Fang", "Jing", "Ying", "Xue", "Yan", "Ting"}},
    {"BRA", 25, {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves",
                 "Pereira", "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho",
                 "Almeida", "Lopes"},
     {"Joao", "Pedro", "Lucas", "Gabriel", "Rafael", "Mateus", "Gustavo", "Felipe"},
     {"Ana", "Juliana", "Fernanda", "Beatriz", "Larissa", "Camila"}},
    {"NED", 20, {"de Jong", "Jansen", "de Vries", "van den Berg", "van Dijk", "Bakker", "Janssen",
                 "Visser", "Smit", "Meijer", "de Boer", "Mulder", "de Groot", "Bos", "Vos",
                 "Peters"},
     {"Jan", "Pieter", "Willem", "Dirk", "Sander", "Bram", "Joost", "Erik"},
     {"Anne", "Lotte", "Femke", "Sanne", "Eva", "Lisa"}},
    {"GRE", 20, {"Papadopoulos", "Vlachos", "Angelopoulos", "Nikolaidis", "Georgiou",
                 "Petridis", "Athanasiou", "Dimitriou", "Papadakis", "Oikonomou", "Makris",
                 "Karagiannis", "Christodoulou", "Ioannidis", "Pappas", "Alexiou"},
     {"Georgios", "Dimitrios", "Konstantinos", "Ioannis", "Nikolaos", "Panagiotis", "Vasileios",
      "Christos"},
     {"Maria", "Eleni", "Aikaterini", "Sofia", "Anastasia", "Despoina"}},
    {"NOR", 15, {"Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen",
                 "Kristiansen", "Jensen", "Karlsen", "Johnsen", "Pettersen", "Eriksen", "Berg",
                 "Haugen", "Hagen"},
     {"Magnus", "Jon", "Lars", "Ole", "Kristian", "Erik", "Henrik", "Sondre"},
     {"Ingrid", "Kari", "Silje", "Ida", "Nora", "Marte"}},
};
// clang-format on

constexpr int kTotalWeight = [] {
  // Sum of all weights, 845 with the table above; a federation's share is its weight over this
  // sum, so ITA's 35 gives about 4.1 percent, and changing any weight shifts every other share.
  int total = 0;
  for (const Federation& f : kFederations) total += f.weight;
  return total;
}();

// The columns: header word and width.
struct Column {
  std::string_view header;
  int width;
};
// The widths add up to 162, the width of every line that no long text has pushed; OTit begins at
// place 94 (15+61+4+4+5+5) and FOA at 109.
constexpr Column kColumns[] = {
    {"ID Number", 15}, {"Name", 61}, {"Fed", 4},  {"Sex", 4},  {"Tit", 5},   {"WTit", 5},
    {"OTit", 15},      {"FOA", 4},   {"SRtng", 6}, {"SGm", 4}, {"SK", 3},    {"RRtng", 6},
    {"RGm", 4},        {"Rk", 3},    {"BRtng", 6}, {"BGm", 4}, {"BK", 3},    {"B-day", 6},
    {"Flag", 4},
};
// Indexes into kColumns for the columns named directly; the others are reached by offset, as
// kSRtng + 9 for B-day, so this order must follow kColumns.
enum ColumnIndex { kId, kName, kFed, kSex, kTit, kWTit, kOTit, kFoa, kSRtng };

// Pads with blanks to width but never cuts: a longer value takes places from the following
// columns, which is how an overflowing other-titles text shifts the rest of its line.
void Append(std::string* line, std::string_view value, int width) {
  line->append(value);
  if (static_cast<int>(value.size()) < width) line->append(width - value.size(), ' ');
}

// Walks the cumulative weights: a roll of 100 leaves 65 after ITA's 35 and goes below zero at
// IND's 110, so IND is chosen. The return after the loop is reached only if the roll is not below
// kTotalWeight.
const Federation& PickFederation(Random& random) {
  int roll = static_cast<int>(random.Below(kTotalWeight));
  for (const Federation& f : kFederations) {
    if ((roll -= f.weight) < 0) return f;
  }
  return kFederations[0];
}

// A rating of the list: most players between 1500 and 2100, few above 2500.
int Rating(Random& random) {
  // Four draws halved pile up in the middle of the range; the two rarer additions below then make
  // a thin tail above 2100, and std::min caps the result at 2850.
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += static_cast<int>(random.Below(351));
  int rating = 1400 + sum / 2;  // 1400 .. 2100, peak at 1750
  if (random.Percent(12)) rating += static_cast<int>(random.Below(451));
  if (random.Percent(2)) rating += static_cast<int>(random.Below(300));
  return std::min(rating, 2850);
}

// One roll out of 100 picks among the titles of the rating's band, checked from the top: at 2350 a
// roll of 15 gives IM, 50 FM, 75 CM and 85 no title.
std::string_view OpenTitle(Random& random, int rating) {
  int roll = static_cast<int>(random.Below(100));
  if (rating >= 2500) return roll < 75 ? "GM" : "IM";
  if (rating >= 2400) return roll < 20 ? "GM" : roll < 75 ? "IM" : "FM";
  if (rating >= 2300) return roll < 20 ? "IM" : roll < 70 ? "FM" : roll < 80 ? "CM" : "";
  if (rating >= 2200) return roll < 30 ? "FM" : roll < 50 ? "CM" : "";
  if (rating >= 2100) return roll < 15 ? "CM" : "";
  return "";
}

// Same scheme with lower bands: at 2100 a roll of 10 gives WIM, 40 WFM and 90 WCM; below 1950
// there is never a title.
std::string_view WomenTitle(Random& random, int rating) {
  int roll = static_cast<int>(random.Below(100));
  if (rating >= 2300) return roll < 70 ? "WGM" : "WIM";
  if (rating >= 2200) return roll < 30 ? "WGM" : roll < 80 ? "WIM" : "WFM";
  if (rating >= 2050) return roll < 20 ? "WIM" : roll < 70 ? "WFM" : "WCM";
  if (rating >= 1950) return roll < 30 ? "WCM" : "";
  return "";
}

std::string Number(int value) { return value == 0 ? "0" : std::to_string(value); }

}  // namespace

// Uses the same Append and widths as the lines, then drops trailing blanks; since Flag fills its
// 4-place column exactly, the result is 162 places before CR LF.
std::string OfficialHeader() {
  std::string line;
  for (const Column& column : kColumns) Append(&line, column.header, column.width);
  while (line.back() == ' ') line.pop_back();
  return line + "\r\n";
}

OfficialPlayer MakeOfficialPlayer(std::uint64_t seed, std::uint32_t index) {
  const std::uint32_t i = index;
  // Seeding from seed and index together makes each player independent of all others; the factor
  // (i + 1) keeps index 0 from xoring in zero.
  Random random(Random(seed).Next() ^ (0x2545f4914f6cdd1dULL * (i + 1ULL)));
  OfficialPlayer p;
  // Every draw below comes from one stream in a fixed order, so adding, removing or reordering a
  // draw changes all later fields of every player, and with them the list made from any seed.
  const Federation& federation = PickFederation(random);
  p.federation = federation.code;
  p.woman = random.Percent(10);
  // An unrated player gets 0 in all three ratings; a rated one still lacks a standard rating when
  // Percent(10) holds.
  const bool unrated = random.Percent(35);
  const int standard = unrated || random.Percent(10) ? 0 : Rating(random);
  // base exists even without a standard rating, so rapid and blitz stay near a plausible level:
  // each is base shifted by Below(201) minus 100 and clamped to 1400..2850.
  const int base = standard != 0 ? standard : Rating(random);
  auto near_base = [&] { return std::clamp(base + static_cast<int>(random.Below(201)) - 100, 1400, 2850); };
  const int rapid = unrated || random.Percent(45) ? 0 : near_base();
  const int blitz = unrated || random.Percent(50) ? 0 : near_base();
  // Titles follow the best of the three ratings, so an unrated player (best 0) falls in no band
  // and gets none.
  const int best = std::max({standard, rapid, blitz});

  // IDs grow with the index, so the list is in ID order as the official
  // one is, but for the few newest players, with 9-digit IDs (a few
  // thousand in two million, as in the official list).
  p.id = i % 700 == 350 ? 537000000ULL + 3ULL * i + random.Below(3)
                        : 100000ULL + 11ULL * i + random.Below(11);
  // Double surnames, second given names and initials make the names as
  // varied as a real list's; a few have no comma, given name first.
  const std::uint32_t surname = random.Below(federation.surnames.size());
  std::string name(federation.surnames[surname]);
  // A second surname is joined by a blank for ESP, ARG and BRA and by a hyphen otherwise.
  if (random.Percent(30)) {
    name += federation.code == "ESP" || federation.code == "ARG" || federation.code == "BRA"
                ? ' '
                : '-';
    // Never the same surname twice.
    const std::uint32_t other = random.Below(federation.surnames.size() - 1);
    // other is drawn over one place fewer and stepped past the first choice: with surname 5, other
    // 5 becomes 6 while other 4 stays 4, so the two indexes always differ.
    name += federation.surnames[other < surname ? other : other + 1];
  }
  // Given names come from the women's or men's pool by p.woman, so sex must be drawn before the
  // name.
  auto given = [&] { return p.woman ? Pick(random, federation.women) : Pick(random, federation.men); };
  // Three forms: "Surname, Given" with an optional second given name and initial, "Given Surname"
  // without a comma, or the surname alone when both tests fail.
  if (random.Percent(93)) {
    name += ", ";
    name += given();
    if (random.Percent(35)) {
      name += ' ';
      name += given();
    }
    if (random.Percent(25)) {
      name += ' ';
      name += static_cast<char>('A' + random.Below(26));
      name += '.';
    }
  } else if (random.Percent(40)) {
    name = std::string(given()) + ' ' + name;
  }
  p.name = std::move(name);
  // The women's title is drawn only for women; the Tit column takes the open title and falls back
  // to the women's one only when there is no open title.
  std::string_view open = OpenTitle(random, best);
  p.women_title = p.woman ? WomenTitle(random, best) : "";
  p.title = open.empty() && !p.women_title.empty() ? p.women_title : open;
  p.other_titles = random.Percent(1) ? "IA,FA,FST" : random.Percent(2) ? "FI" : "";
  // Games are drawn only for kinds with a rating; standard games come mostly from Below(30), with
  // a rarer wider draw from Below(200).
  p.games = {standard ? static_cast<int>(random.Below(random.Percent(90) ? 30 : 200)) : 0,
             rapid ? static_cast<int>(random.Below(25)) : 0,
             blitz ? static_cast<int>(random.Below(40)) : 0};
  p.rating = {standard, rapid, blitz};
  // A kind without a rating has factor 0; otherwise the factor is 10 from 2400 up and 20 below,
  // e.g. 2410 gives 10 and 2399 gives 20.
  for (int kind = 0; kind < 3; ++kind) {
    p.factor[kind] = p.rating[kind] == 0 ? 0 : p.rating[kind] >= 2400 ? 10 : 20;
  }
  // A year of 0 means unknown; otherwise it is 2020 minus the sum of two draws, so middle years
  // come up more often than the ends.
  p.birth_year = random.Percent(3) ? 0 : 2020 - static_cast<int>(random.Below(40) + random.Below(45));
  const bool inactive = random.Percent(unrated ? 5 : 20);
  p.flag = std::string(p.woman ? "w" : "") + (inactive ? "i" : "");
  // This replaces the other-titles drawn above; as it is the last step, skipping the FOA draw here
  // shifts no other field of this player.
  if (Overflows(seed, index)) {
    // As in the official files: an other-titles text of 16 characters in
    // its 15 places, straight into the FOA title.
    p.other_titles = "SI,FI,LSI,SLI,NA";
    p.foa = "AFM";
  } else if (random.Percent(1)) {
    p.foa = random.Percent(50) ? "ACM" : "AFM";
  }
  return p;
}

bool Overflows(std::uint64_t seed, std::uint32_t index) {
  // One index in each block of kOverflowEvery, at offset 1000 + seed % 20000: seed 2026 gives
  // 3026, 669693 and 1336360 below two million.
  return index % kOverflowEvery == 1000 + seed % 20000;
}

std::vector<std::uint32_t> OverflowingLines(std::uint64_t seed, std::uint32_t total) {
  std::vector<std::uint32_t> lines;
  // Counts in 64 bits so that adding kOverflowEvery near the top of the 32-bit range cannot wrap
  // around and keep the loop going.
  for (std::uint64_t i = 1000 + seed % 20000; i < total; i += kOverflowEvery) {
    lines.push_back(static_cast<std::uint32_t>(i));
  }
  return lines;
}

void GenerateOfficialLines(std::uint64_t seed, std::uint32_t first, std::uint32_t count,
                           std::string* out) {
  // About 166 bytes a line: 162 places, CR LF and room for a pushed line.
  out->reserve(out->size() + static_cast<std::size_t>(count) * 166);
  // The header's width without its CR LF, 162, taken from kColumns, so the padding follows any
  // change to the widths.
  const std::size_t width = OfficialHeader().size() - 2;
  std::string line;
  for (std::uint32_t i = first; i < first + count; ++i) {
    const OfficialPlayer p = MakeOfficialPlayer(seed, i);
    line.clear();
    Append(&line, std::to_string(p.id), kColumns[kId].width);
    Append(&line, p.name, kColumns[kName].width);
    Append(&line, p.federation, kColumns[kFed].width);
    Append(&line, p.woman ? "F" : "M", kColumns[kSex].width);
    Append(&line, p.title, kColumns[kTit].width);
    Append(&line, p.women_title, kColumns[kWTit].width);
    // A text longer than its column runs on into the next and pushes the
    // rest of the line right: the line is as much longer.
    Append(&line, p.other_titles, kColumns[kOTit].width);
    Append(&line, p.foa, kColumns[kFoa].width);
    for (int kind = 0; kind < 3; ++kind) {
      // Rating, games and factor for standard, rapid and blitz in turn, with widths 6, 4 and 3 as
      // in kColumns from SRtng to BK.
      Append(&line, Number(p.rating[kind]), 6);
      Append(&line, Number(p.games[kind]), 4);
      Append(&line, Number(p.factor[kind]), 3);
    }
    // kSRtng + 9 is B-day, the column after the nine rating columns.
    Append(&line, Number(p.birth_year), kColumns[kSRtng + 9].width);
    // Flag, the last column, is added unpadded; the resize below fills its remaining places.
    line += p.flag;
    // Every line padded with blanks to the header's width.
    const std::size_t pushed = p.other_titles.size() > static_cast<std::size_t>(kColumns[kOTit].width)
                                   ? p.other_titles.size() - kColumns[kOTit].width
                                   : 0;
    // A pushed line is padded one place longer for each character of overflow: a 16-character
    // other-titles text in 15 places gives 163 places instead of 162.
    if (line.size() < width + pushed) line.resize(width + pushed, ' ');
    *out += line;
    *out += "\r\n";
  }
}

// Holds the whole list in memory, header first; for large counts, GenerateOfficialLines can be
// called in batches instead.
std::string GenerateOfficialList(std::uint64_t seed, std::uint32_t total) {
  std::string list = OfficialHeader();
  GenerateOfficialLines(seed, 0, total, &list);
  return list;
}

}  // namespace tabula::genlist
