// telbase's command line, read with CLI11. Every text the user sees stays ours: CLI11's
// own help and error wording is turned off or translated here.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string_view>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "messages.h"

namespace telbase {

namespace {

// A command's options are named as CLI11 takes them: "--force", or with a letter first,
// "-H,--uri"; the command finds each by its long name.
struct CommandForm
{
    std::string_view name;
    int (*handler)(const CommandLine &, const Console &);
    std::string_view help;
    std::vector<std::string_view> flags;
    std::vector<std::string_view> valueOptions;
};

const std::vector<CommandForm> &commandForms()
{
    static const std::vector<CommandForm> forms = {
        {"create", commandCreate, msg::kCreateHelp, {"--force"}, {}},
        {"import", commandImport, msg::kImportHelp, {"--cp1251", "--utf8", "--skip-bad"}, {}},
        {"export",
         commandExport,
         msg::kExportHelp,
         {"--cp1251"},
         {"--format", "--base-dn", "--delimiter"}},
        {"demo", commandDemo, msg::kDemoHelp, {"--force"}, {"--entries"}},
        {"check", commandCheck, msg::kCheckHelp, {"--repair"}, {}},
        {"query", commandQuery, msg::kQueryHelp, {"--count"}, {"--param"}},
        {"pack", commandPack, msg::kPackHelp, {}, {}},
        {"ldap-sync",
         commandLdapSync,
         msg::kLdapSyncHelp,
         {"-Z,--starttls", "--dry-run", "--allow-deletes"},
         {"-H,--uri", "-b,--base-dn", "-D,--bind-dn", "-y,--password-file", "--delete-share",
          "--page-size"}},
    };
    return forms;
}

constexpr std::string_view kEndOfOptions = "--";

void write(std::FILE *file, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), file);
}

int usageError(const Console &console, const std::string &message)
{
    printError(console, message);
    printError(console, std::string(msg::kSeeHelp));
    return kExitUsage;
}

template <typename List> bool contains(const List &list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The long name of an option as a CommandForm names it.
std::string_view longName(std::string_view names)
{
    const std::size_t comma = names.rfind(',');
    return comma == std::string_view::npos ? names : names.substr(comma + 1);
}

// Whether one of a CommandForm's option names is arg.
bool names(const std::vector<std::string_view> &options, std::string_view arg)
{
    return std::any_of(options.begin(), options.end(), [&](std::string_view option) {
        for (std::size_t start = 0;;) {
            const std::size_t comma = option.find(',', start);
            if (option.substr(start, comma - start) == arg)
                return true;
            if (comma == std::string_view::npos)
                return false;
            start = comma + 1;
        }
    });
}

// CLI11 reports two faults as an argument mismatch: a value option at the end without its
// value (anywhere else it takes the next argument), and a flag given a value
// ("--force=yes"). Says which, as telbase always has.
std::string mismatchMessage(const CommandForm *form, const std::vector<std::string> &args,
                            const CLI::ParseError &error)
{
    if (form) {
        for (std::size_t i = 0; i < args.size() && args[i] != kEndOfOptions; ++i) {
            const std::string &arg = args[i];
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos && names(form->flags, std::string_view(arg).substr(0, eq)))
                return msg::unknownOption(arg);
            if (eq == std::string::npos && i + 1 == args.size() && names(form->valueOptions, arg))
                return msg::optionNeedsValue(arg);
        }
    }
    return error.what();
}

// A command's options as CLI11 collected them.
struct CommandOptions
{
    const CommandForm *form = nullptr;
    CLI::App *app = nullptr;
    std::vector<std::string> positional;
    CLI::Option *help = nullptr;
    std::map<std::string_view, CLI::Option *> flags;
    std::map<std::string_view, CLI::Option *> values;
};

} // namespace

bool CommandLine::has(const std::string &flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

const std::string *CommandLine::value(std::string_view option) const
{
    const std::string *last = nullptr;
    for (const auto &[name, value] : values) {
        if (name == option)
            last = &value;
    }
    return last;
}

int run(const std::vector<std::string> &args, const Console &console)
{
    CLI::App app(std::string(msg::kProgram));
    app.set_help_flag();
    app.allow_extras();
    app.require_subcommand(0, 1); // a second command's name is an argument of the first
    CLI::Option *help = app.add_flag("-h,--help");
    CLI::Option *version = app.add_flag("--version");
    CLI::App *helpCommand = app.add_subcommand("help");
    helpCommand->set_help_flag();
    helpCommand->allow_extras();

    std::deque<CommandOptions> commands; // CLI11 holds pointers into each
    for (const CommandForm &form : commandForms()) {
        CommandOptions &c = commands.emplace_back();
        c.form = &form;
        c.app = app.add_subcommand(std::string(form.name));
        c.app->set_help_flag();
        c.app->allow_extras(); // unknown options are reported below, in our words
        c.app->add_option("arguments", c.positional);
        c.help = c.app->add_flag("-h,--help");
        for (const std::string_view flag : form.flags)
            c.flags[longName(flag)] = c.app->add_flag(std::string(flag))->disable_flag_override();
        for (const std::string_view option : form.valueOptions) {
            c.values[longName(option)] = c.app->add_option(std::string(option))
                                             ->expected(1)
                                             ->allow_extra_args(false)
                                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch &error) {
        const auto named =
            std::find_if(commands.begin(), commands.end(),
                         [&](const CommandOptions &c) { return contains(args, c.form->name); });
        return usageError(
            console, mismatchMessage(named == commands.end() ? nullptr : named->form, args, error));
    } catch (const CLI::ParseError &error) {
        return usageError(console, error.what());
    }

    if (version->count() > 0) {
        printLine(console, msg::version());
        return kExitOk;
    }
    if (help->count() > 0 || helpCommand->parsed()) {
        write(console.out, msg::kUsage);
        return kExitOk;
    }
    const auto chosen = std::find_if(commands.begin(), commands.end(),
                                     [](const CommandOptions &c) { return c.app->parsed(); });
    for (const std::string &extra : app.remaining()) {
        if (extra != kEndOfOptions)
            return usageError(console, msg::unknownCommand(extra));
    }
    if (chosen == commands.end()) {
        write(console.err, msg::kUsage);
        return kExitUsage;
    }
    for (const std::string &extra : chosen->app->remaining()) {
        if (extra != kEndOfOptions)
            return usageError(console, msg::unknownOption(extra));
    }
    if (chosen->help->count() > 0) {
        write(console.out, chosen->form->help);
        return kExitOk;
    }

    CommandLine line;
    line.positional = chosen->positional;
    for (const auto &[name, option] : chosen->flags) {
        if (option->count() > 0)
            line.flags.emplace_back(name);
    }
    // The values in the order given, each option's own values in turn.
    std::map<const CLI::Option *, std::size_t> taken;
    for (const CLI::Option *option : chosen->app->parse_order()) {
        const auto it = std::find_if(chosen->values.begin(), chosen->values.end(),
                                     [&](const auto &entry) { return entry.second == option; });
        if (it == chosen->values.end())
            continue;
        std::size_t &next = taken[option];
        if (next < option->results().size())
            line.values.emplace_back(std::string(it->first), option->results()[next++]);
    }
    const int status = chosen->form->handler(line, console);
    std::fflush(console.out);
    return status;
}

} // namespace telbase
