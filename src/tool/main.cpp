// webmuno, the depot's admin tool: everything that is not a web request. One table of
// subcommands drives it; `webmuno` without arguments lists them.
//
//   webmuno init DIR [--force]            an empty depot with every table
//   webmuno copy FROM TO [--force]        a depot moved between a folder and a PostgreSQL
//                                         database (either way), whole or not at all
//   webmuno demo DIR [--large] [--scale N] [--force]  the demo school (or the benchmark
//                                         depot, N times as many students and loans)
//   webmuno serve [--port N] [DIR]        the demo site through lighttpd on 127.0.0.1
//   webmuno import PARADOX_DIR DIR        a depot from the desktop system's Paradox tables
//   webmuno refresh PARADOX_DIR DIR       the desktop's changes brought into a live depot
//   webmuno export-paradox DIR OUT_DIR    the web's tables as Paradox tables for the desktop
//   webmuno upgrade DIR                   bring the depot's schema up to this program's
//   webmuno backup DIR FILE               a consistent copy of the depot while pages write
//   webmuno restore FILE DIR [--force]    put a backup back as the depot of DIR
//   webmuno check DIR [--user NAME]       the depot's health; exit 1 on what pages fail on
//   webmuno audit DIR [--since DATE] [--teacher X]   who changed what, from the audit table
//   webmuno site DIR ROOT [--user NAME]   a school's site laid out for the web server's user
//   webmuno pictures DIR                  the maker's pictures the pages link to
//
// Every DIR of a depot may also be a PostgreSQL connection string ("host=... dbname=..."
// or "postgresql://..."): init, demo and import make the depot in a temporary folder and
// copy it there; upgrade, check, audit, refresh and export-paradox work on the database
// itself. backup, restore and serve work on a folder and name what to use instead.
//
// Exit codes: 0 done, 1 the work failed (for instance a depot exists), 2 wrong use.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/engine.h"
#include "data/error.h"
#include "data/location.h"
#include "data/schema.h"
#include "tool/audit_report.h"
#include "tool/demo.h"
#include "tool/demo_teachers.h"
#include "tool/depot_copy.h"
#include "tool/depot_file.h"
#include "tool/paradox_bridge.h"
#include "tool/serve.h"
#include "tool/site.h"
#include "tool/upkeep.h"

namespace {
namespace fs = std::filesystem;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The arguments after the subcommand: directories or files, and flags.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::string> flags;
  std::map<std::string, std::string> values;  // of the flags that take one ("--user NAME")
  bool missingValue = false;                   // such a flag came last, without its value
  std::vector<std::string> all;  // every argument in order, for a command that reads its own
  std::string value(const std::string& flag, const std::string& otherwise) const {
    const auto found = values.find(flag);
    return found == values.end() ? otherwise : found->second;
  }
  bool has(std::string_view flag) const {
    for (const std::string& f : flags)
      if (f == flag) return true;
    return false;
  }
};

// `valueFlags` take the next argument (or the text after "=") as their value.
Arguments splitArguments(int argc, char** argv, const std::vector<std::string_view>& valueFlags) {
  Arguments arguments;
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    arguments.all.push_back(argument);
    if (argument.rfind("--", 0) != 0) {
      arguments.positional.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string flag = argument.substr(0, equals);
    if (std::find(valueFlags.begin(), valueFlags.end(), flag) != valueFlags.end()) {
      if (equals != std::string::npos) {
        arguments.values[flag] = argument.substr(equals + 1);
      } else if (i + 1 < argc) {
        arguments.values[flag] = argv[++i];
        arguments.all.push_back(argv[i]);
      } else {
        arguments.missingValue = true;
      }
      argument = flag;
    }
    arguments.flags.push_back(argument);
  }
  return arguments;
}

struct Command {
  std::string_view name;
  std::string_view usage;  // the arguments after the name
  std::string_view summary;
  std::vector<std::string_view> flags;  // the flags the command accepts
  int (*run)(const Arguments&);
  size_t positionals = 1;  // how many arguments that are no flags it takes
  std::vector<std::string_view> valueFlags = {};  // those of `flags` that take a value
};

int runInit(const Arguments& arguments) {
  if (tool::isDatabase(arguments.positional[0])) {
    tool::makeThenCopy(arguments.positional[0], arguments.has("--force"), std::cout,
                       [](const fs::path& dir) { tool::createDepot(dir, false); });
    return 0;
  }
  const fs::path dir = arguments.positional[0];
  tool::Depot depot = tool::createDepot(dir, arguments.has("--force"));
  std::cout << "Created the empty depot " << (dir / tool::kDepotFileName).string() << "\n";
  return 0;
}

// Pads UTF-8 text with blanks to `width` characters.
std::string padded(std::string_view text, size_t width) {
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return std::string(text) + std::string(characters < width ? width - characters : 1, ' ');
}

void printDemoTeachers() {
  std::cout << "Demo teachers (initials, password):\n";
  const auto& teachers = tool::demoTeachers();
  for (size_t i = 0; i < 4 && i < teachers.size(); ++i)
    std::cout << "  " << padded(teachers[i].initials, 7)
              << padded(tool::demoPassword(teachers[i].initials), 11) << teachers[i].fornavn << " "
              << teachers[i].efternavn << "\n";
  std::cout << "  " << padded(tool::kDemoAdminInitials, 7)
            << padded(tool::demoPassword(tool::kDemoAdminInitials), 11)
            << "the depot (sees every class)\n";
  std::cout << "  Every teacher's password is the initials in lower case followed by 123.\n"
            << "  School-system code (lectiokode): nordvig; depot password (websmtpuser): depot\n";
}

int runDemo(const Arguments& arguments) {
  const bool large = arguments.has("--large") || arguments.values.count("--scale");
  const std::string scaleText = arguments.value("--scale", "1");
  const int scale = std::atoi(scaleText.c_str());
  if (scale < 1 || scale > 16 || scaleText != std::to_string(scale))
    throw std::runtime_error("--scale takes a whole number from 1 to 16, not \"" + scaleText + "\"");
  if (tool::isDatabase(arguments.positional[0])) {
    tool::makeThenCopy(arguments.positional[0], arguments.has("--force"), std::cout, [large, scale](const fs::path& dir) {
      tool::Depot depot = tool::createDepot(dir, false);
      tool::buildDemoDepot(depot, large ? tool::DemoSizeKind::kLarge : tool::DemoSizeKind::kNormal,
                           dir / "web_muno_images", tool::localToday(), scale);
    });
    std::cout << "The demo's button pictures stay with a demo in a folder (webmuno demo DIR).\n";
    printDemoTeachers();
    return 0;
  }
  const fs::path dir = arguments.positional[0];
  tool::DemoCounts counts;
  {
    tool::Depot depot = tool::createDepot(dir, arguments.has("--force"));
    try {
      counts = tool::buildDemoDepot(
          depot, large ? tool::DemoSizeKind::kLarge : tool::DemoSizeKind::kNormal,
          dir / "web_muno_images", tool::localToday(), scale);
    } catch (...) {
      // Leave no half-made depot behind that a second run would refuse to replace.
      depot.close();
      std::error_code ignored;
      for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove((dir / tool::kDepotFileName).string() + suffix, ignored);
      throw;
    }
  }
  std::cout << "Created the " << (large ? "large benchmark" : "demo") << " depot "
            << (dir / tool::kDepotFileName).string() << "\n"
            << "  " << counts.students << " students in " << counts.classes << " classes and "
            << counts.teams << " teams, " << counts.teachers << " teachers, " << counts.titles
            << " titles,\n  " << counts.classLoans << " class loans, " << counts.loans
            << " student loans, " << counts.reservations << " reservations, "
            << counts.nextYearOrders << " next-year orders\n"
            << "  Button pictures in " << (dir / "web_muno_images").string() << "\n";
  printDemoTeachers();
  return 0;
}

int runUpgrade(const Arguments& arguments) {
  const fs::path dir = arguments.positional[0];
  std::string file;
  data::SchemaUpgrade upgrade;
  if (tool::isDatabase(arguments.positional[0])) {
    file = data::locationForDisplay(arguments.positional[0]);
    upgrade = data::upgradeSchema(*data::openPostgres(arguments.positional[0]));
  } else {
    file = (dir / tool::kDepotFileName).string();
    tool::Depot depot = tool::openDepot(dir, 10000);
    upgrade = data::upgradeSchema(depot.handle());
  }
  if (upgrade.to == 0)
    throw data::DbError(file + " holds no table; it is no depot (make one with webmuno init)");
  if (upgrade.ran.empty()) {
    std::cout << file << ": schema version " << upgrade.to << ", the newest; nothing to do\n";
    return 0;
  }
  std::cout << file << ": schema version "
            << (upgrade.unrecorded ? std::string("1 (none recorded)") : std::to_string(upgrade.from))
            << " -> " << upgrade.to << "\n";
  for (const data::SchemaStepInfo& step : upgrade.ran)
    std::cout << "  step " << step.version << ": " << step.summary
              << (step.version == 1 ? " (only what was missing)" : "") << "\n";
  return 0;
}

// The tools that work on one depot file say what a school with its depot in PostgreSQL
// uses instead, rather than looking for a folder of that name.
void refuseDatabase(const std::string& location, const std::string& instead) {
  if (tool::isDatabase(location))
    throw std::runtime_error(data::locationForDisplay(location) + " is a depot in PostgreSQL; " + instead);
}

int runBackup(const Arguments& arguments) {
  refuseDatabase(arguments.positional[0],
                 "the database server backs it up: pg_dump (or a standby with point-in-time recovery), or "
                 "webmuno copy DATABASE DIR for a depot folder that webmuno backup and the desktop's bridge read");
  refuseDatabase(arguments.positional[1], "webmuno backup writes a file: give a file name");
  tool::backupDepot(arguments.positional[0], arguments.positional[1], std::cout);
  return 0;
}

int runRestore(const Arguments& arguments) {
  refuseDatabase(arguments.positional[1],
                 "put a backup back with pg_restore (a pg_dump), or with webmuno copy DIR DATABASE --force "
                 "from a folder that holds the backup as depot.sqlite");
  refuseDatabase(arguments.positional[0], "webmuno restore reads a backup file: give a file name");
  tool::restoreDepot(arguments.positional[0], arguments.positional[1], arguments.has("--force"), std::cout);
  return 0;
}

int runCheck(const Arguments& arguments) {
  return tool::checkDepot(arguments.positional[0], arguments.value("--user", "www-data"), std::cout) == 0
             ? 0
             : kExitFailure;
}

int runAudit(const Arguments& arguments) {
  tool::printAudit(arguments.positional[0], arguments.value("--since", ""), arguments.value("--teacher", ""),
                   std::cout);
  return 0;
}

int runSite(const Arguments& arguments) {
  tool::SiteOptions options;
  options.depotDir = arguments.positional[0];
  options.root = arguments.positional[1];
  options.user = arguments.value("--user", options.user);
  options.cgi = arguments.value("--cgi", "");
  options.pictures = arguments.value("--pictures", "");
  tool::layOutSchoolSite(options, std::cout);
  return 0;
}

int runPictures(const Arguments& arguments) {
  tool::drawMakerPictures(arguments.positional[0]);
  tool::drawBackgroundTile(arguments.positional[0]);
  return 0;
}

int runServe(const Arguments& arguments) {
  for (const std::string& argument : arguments.positional)
    refuseDatabase(argument,
                   "webmuno serve shows the demo site of a folder; a school's site on a database is laid out by "
                   "webmuno site DIR ROOT, its web_muno.ini naming the database");
  return tool::runServeCommand(arguments.all);
}

int runCopy(const Arguments& arguments) {
  tool::copyDepot(arguments.positional[0], arguments.positional[1], arguments.has("--force"), std::cout);
  return 0;
}

int runImport(const Arguments& arguments) {
  if (tool::isDatabase(arguments.positional[1])) {
    const std::string paradox = arguments.positional[0];
    tool::makeThenCopy(arguments.positional[1], arguments.has("--force"), std::cout, [&paradox](const fs::path& dir) {
      tool::importParadox(paradox, dir, false, std::cout, std::cerr);
    });
    return 0;
  }
  tool::importParadox(arguments.positional[0], arguments.positional[1], arguments.has("--force"), std::cout,
                      std::cerr);
  return 0;
}

int runRefresh(const Arguments& arguments) {
  if (tool::isDatabase(arguments.positional[1])) {
    tool::refreshDatabaseFromParadox(arguments.positional[0], arguments.positional[1], std::cout, std::cerr);
    return 0;
  }
  tool::refreshFromParadox(arguments.positional[0], arguments.positional[1], std::cout, std::cerr);
  return 0;
}

int runExportParadox(const Arguments& arguments) {
  if (tool::isDatabase(arguments.positional[0])) {
    tool::exportParadoxFromDatabase(arguments.positional[0], arguments.positional[1], std::cout);
    return 0;
  }
  tool::exportParadox(arguments.positional[0], arguments.positional[1], std::cout);
  return 0;
}

// The subcommands. A command gets exactly its number of positional arguments unless its
// usage is empty, and only the flags it lists; `serve` checks its own arguments.
const std::vector<Command> kCommands = {
    {"init",
     "DIR [--force]",
     "create DIR/depot.sqlite with every table, empty",
     {"--force"},
     runInit},
    {"copy",
     "FROM TO [--force]",
     "copy the depot FROM (a folder or a PostgreSQL connection string) to TO (the same), every\n"
     "      table and row, whole or not at all, and report each table's rows; a depot at TO\n"
     "      is replaced only with --force",
     {"--force"},
     runCopy,
     2},
    {"demo",
     "DIR [--large] [--scale N] [--force]",
     "create a demo depot in DIR (--large: the benchmark depot; --scale N: the benchmark\n"
     "      depot with N times its classes, students and loans, to see how pages grow)",
     {"--large", "--scale", "--force"},
     runDemo,
     1,
     {"--scale"}},
    {"upgrade",
     "DIR",
     "bring DIR/depot.sqlite up to this program's schema version (the pages do it on first\n"
     "      use too) and say which steps ran",
     {},
     runUpgrade},
    {"backup",
     "DIR FILE",
     "copy the depot of DIR into FILE while the pages keep writing (SQLite's online\n"
     "      backup), checked with integrity_check; FILE is replaced only by a sound copy",
     {},
     runBackup,
     2},
    {"restore",
     "FILE DIR [--force]",
     "put the backup FILE back as the depot of DIR after checking it; an existing depot\n"
     "      is replaced only with --force, and kept beside it as depot-before-restore-*",
     {"--force"},
     runRestore,
     2},
    {"check",
     "DIR [--user NAME]",
     "report the depot's schema, integrity, tables, indexes, settings, the permissions of\n"
     "      the web server's user NAME (default www-data), size and oldest waiting web order;\n"
     "      exit 1 when a page would fail",
     {"--user"},
     runCheck,
     1,
     {"--user"}},
    {"audit",
     "DIR [--since DATE] [--teacher X]",
     "print the depot's record of who changed what: every write, refused attempt and SMS\n"
     "      sent, oldest first; --since keeps the days from DATE (yyyy-mm-dd or dd-mm-yyyy),\n"
     "      --teacher the rows of initials X (\"depot\" for the depot's fetch and removal)",
     {"--since", "--teacher"},
     runAudit,
     1,
     {"--since", "--teacher"}},
    {"site",
     "DIR ROOT [--user NAME] [--cgi PATH] [--pictures PICTURES]",
     "lay out a school's site for the web server's user NAME (default www-data): the depot\n"
     "      folder DIR (an empty depot when it has none) writable by NAME, the document root\n"
     "      ROOT with the maker's pictures, ROOT/cgi-bin with the program (PATH, default the\n"
     "      one beside webmuno), web_muno.ini naming DIR (kept when there), smtp.ini readable\n"
     "      by NAME's group only, and the folders the program writes to; run again after an\n"
     "      update",
     {"--user", "--cgi", "--pictures"},
     runSite,
     2,
     {"--user", "--cgi", "--pictures"}},
    {"pictures",
     "DIR",
     "draw the maker's logo and icons that the pages link to into DIR (ImageMagick)",
     {},
     runPictures},
    {"serve",
     "",
     "[--port N] [--fastcgi] [--config-only] [DIR]\n"
     "      serve the demo site of DIR (default ./demo; the demo depot is made when DIR has\n"
     "      none) through lighttpd on 127.0.0.1, port N (default 8080); --fastcgi runs the\n"
     "      program persistently (FastCGI) instead of once per request; --config-only lays\n"
     "      out DIR/site and its lighttpd.conf and starts nothing",
     {},
     runServe},
    {"import",
     "PARADOX_DIR DIR [--force]",
     "create DIR/depot.sqlite from the desktop system's Paradox tables in PARADOX_DIR,\n"
     "      all or nothing, and report each table's rows",
     {"--force"},
     runImport,
     2},
    {"refresh",
     "PARADOX_DIR DIR",
     "bring the desktop system's changes in PARADOX_DIR into the depot of DIR, keeping\n"
     "      what the web wrote (one transaction; reads nothing when no table file changed)",
     {},
     runRefresh,
     2},
    {"export-paradox",
     "DIR OUT_DIR",
     "write the tables the web writes (reservations, next-year orders, class loans,\n"
     "      teachers) as Paradox tables into OUT_DIR, a folder of their own",
     {},
     runExportParadox,
     2},
};

void printUsage(std::ostream& out) {
  out << "usage:\n";
  for (const Command& command : kCommands)
    out << "  webmuno " << command.name << (command.usage.empty() ? "" : " ") << command.usage
        << "\n      " << command.summary << "\n";
}

bool acceptsArguments(const Command& command, const Arguments& arguments) {
  if (command.usage.empty()) return true;
  if (arguments.missingValue || arguments.positional.size() != command.positionals) return false;
  for (const std::string& flag : arguments.flags) {
    bool known = false;
    for (std::string_view accepted : command.flags) known = known || flag == accepted;
    if (!known) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(std::cerr);
    return kExitUsage;
  }
  const std::string_view name = argv[1];
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    const Arguments arguments = splitArguments(argc, argv, command.valueFlags);
    if (!acceptsArguments(command, arguments)) {
      std::cerr << "usage: webmuno " << command.name << " " << command.usage << "\n";
      return kExitUsage;
    }
    try {
      return command.run(arguments);
    } catch (const std::exception& error) {
      std::cerr << "webmuno " << command.name << ": " << error.what() << "\n";
      return kExitFailure;
    }
  }
  std::cerr << "webmuno: unknown command " << name << "\n";
  printUsage(std::cerr);
  return kExitUsage;
}
