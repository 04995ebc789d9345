/*
 * Turns scenario text into checked commands and runs them on a Host. ParseScenario splits each
 * line into a name, the rest and its words, reads a file block up to its end line, and passes each
 * command to CheckCommand. CheckCommand finds the command's rule in kCommands, checks the argument
 * count and lets the rule's parse step fill numbers, usages, bytes or value. RunScenario then
 * calls each rule's run step, which reads only what parsing stored. It starts the plugin before
 * the first command that is not a set-up command, unless the scenario has its own start.
 */
#include "sim/host/scenario.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <sstream>

#include "sim/host/device_faults.h"
#include "sim/host/host.h"
#include "sim/host/options.h"

namespace Orv::Host {

namespace {

// Strips only blanks, tabs and carriage returns at both ends; a line of nothing else gives an
// empty string.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits on any whitespace, so runs of blanks give no empty words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// A signed number in decimal or, with 0x, hexadecimal.
bool ParseSigned(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    // A leading minus is taken off before parsing, so "-0x10" reads as hex 16 and gives -16.
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    uint64_t magnitude = 0;
    bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex ? !ParseHex(digits, &magnitude)
            : !ParseUnsigned(digits, std::numeric_limits<uint64_t>::max(), &magnitude))
        return false;
    if (negative) {
        // The bound is -(min+1)+1 so that negating min cannot overflow: for INT32_MIN it is
        // 2147483648, so "-2147483648" passes and "-2147483649" fails.
        if (magnitude > static_cast<uint64_t>(-(min + 1)) + 1)
            return false;
        *value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    } else {
        // This check bounds the hex branch as well, since ParseHex is given no limit.
        if (magnitude > static_cast<uint64_t>(max))
            return false;
        *value = static_cast<int64_t>(magnitude);
    }
    return true;
}

// A HID usage: 1 to 0xFFFF, decimal or 0x hexadecimal.
bool ParseUsage(const std::string& text, uint16_t* usage) {
    // The hex branch passes no limit to ParseHex, so the range check below is what bounds both
    // forms: "0" and "0x10000" fail.
    uint64_t value = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex ? !ParseHex(text, &value) : !ParseUnsigned(text, 0xFFFF, &value))
        return false;
    if (value == 0 || value > 0xFFFF)
        return false;
    *usage = static_cast<uint16_t>(value);
    return true;
}

// Ties the command being checked to its error string, so a parse step can end with return
// check.Fail(message).
struct Checker {
    Command& command;
    std::string* error;

    bool Fail(const std::string& message) const {
        *error = message;
        return false;
    }
};

// As maxArgs: no upper limit, so the rest of the line may hold any number of words.
constexpr size_t kAny = SIZE_MAX;

// One scenario command: its name, whether it is a set-up command (it does
// not start the plugin by itself), its argument rule, what parsing reads
// from its arguments and what running it does.
struct CommandRule {
    const char* name;
    bool setup;
    // The argument rule: min to max words.  Outside it, usage is the
    // message, or (null) "NAME takes N argument(s), got M".
    size_t minArgs;
    size_t maxArgs;
    const char* usage;
    // Checks the argument values and reads the numbers, usages and bytes
    // (null: nothing to read).
    bool (*parse)(Checker& check);
    // Runs it; false with a message.
    bool (*run)(Host& host, const Command& command, std::string* error);
};

// Example: "message 1 2" has 2 arguments against 3 to 3 and no usage, giving "message takes 3
// arguments, got 2". "ramp a b" has a usage and gives "ramp takes a name, a value and
// milliseconds".
bool CheckArgumentCount(const CommandRule& rule, Checker& check) {
    size_t n = check.command.args.size();
    if (n >= rule.minArgs && n <= rule.maxArgs)
        return true;
    if (rule.usage != nullptr)
        return check.Fail(check.command.name + rule.usage);
    // The noun is singular when maxArgs is 1, so "frame 1 2" reads "frame takes 0 to 1 argument,
    // got 2".
    std::string expected = rule.minArgs == rule.maxArgs ? std::to_string(rule.minArgs)
                                                        : std::to_string(rule.minArgs) + " to " +
                                                              std::to_string(rule.maxArgs);
    return check.Fail(check.command.name + " takes " + expected + " argument" +
                      (rule.maxArgs == 1 ? "" : "s") + ", got " + std::to_string(n));
}

bool ParseFrame(Checker& check) {
    Command& command = check.command;
    uint64_t n = 0;
    // With no argument the count is one frame. An explicit 0 is kept as 0, and the count is capped
    // at 100000000.
    if (!command.args.empty() && !ParseUnsigned(command.args[0], 100000000, &n))
        return check.Fail("bad frame count '" + command.args[0] + "'");
    command.numbers = {command.args.empty() ? 1 : static_cast<int64_t>(n)};
    return true;
}

bool ParseAdvance(Checker& check) {
    Command& command = check.command;
    uint64_t ms = 0;
    // args[0] exists because the argument count is checked before parse. The limit fits uint32_t,
    // so the cast when it runs keeps the value.
    if (!ParseUnsigned(command.args[0], 0xFFFFFFFFull, &ms))
        return check.Fail("bad milliseconds '" + command.args[0] + "'");
    command.numbers = {static_cast<int64_t>(ms)};
    return true;
}

// dataref NAME TYPE [VALUE]: the type's form is checked here, the name and
// the value against the world when it runs.
bool ParseDataRef(Checker& check) {
    Command& command = check.command;
    // The rule requires at least two words, so the type is always present.
    const std::string& type = command.args[1];
    bool array = type.find('[') != std::string::npos;
    std::string base = type.substr(0, type.find('['));
    uint64_t size = 0;
    // Example: "float[8]" gives base "float". The length check needs at least "[N]" after the
    // base, and the digits between the brackets ("8") must be 1 to 2^20 in ParseUnsigned's
    // reading. "int[]" fails the length check. The size is only checked here, not stored.
    if ((base != "int" && base != "float") ||
        (array && (type.size() < base.size() + 3 || type.back() != ']' ||
                   !ParseUnsigned(type.substr(base.size() + 1, type.size() - base.size() - 2),
                                  1u << 20, &size))))
        return check.Fail("bad dataref type '" + type + "': it is int, float, int[N] or float[N]");
    // The value is the rest of the line after the type (a list may hold blanks).
    size_t name = command.rest.find(command.args[0]);
    // The type is searched for after the name, so a name that contains the type's text does not
    // shift the value's start.
    size_t after = command.rest.find(type, name + command.args[0].size()) + type.size();
    command.value = Trim(command.rest.substr(after));
    return true;
}

bool ParseRamp(Checker& check) {
    Command& command = check.command;
    uint64_t ms = 0;
    // The milliseconds are the third word; the name and the value stay as text for the world to
    // check when it runs.
    if (!ParseUnsigned(command.args[2], 0xFFFFFFFFull, &ms))
        return check.Fail("bad milliseconds '" + command.args[2] + "'");
    command.numbers = {static_cast<int64_t>(ms)};
    return true;
}

bool ParseMessage(Checker& check) {
    Command& command = check.command;
    const auto& args = command.args;
    int64_t sender = 0, message = 0, param = 0;
    // The sender and message are held to int32 and the parameter to intptr_t range, so the casts
    // in the message run step keep each value; negatives and 0x are accepted.
    if (!ParseSigned(args[0], INT32_MIN, INT32_MAX, &sender))
        return check.Fail("bad sender '" + args[0] + "'");
    if (!ParseSigned(args[1], INT32_MIN, INT32_MAX, &message))
        return check.Fail("bad message '" + args[1] + "'");
    if (!ParseSigned(args[2], INTPTR_MIN, INTPTR_MAX, &param))
        return check.Fail("bad parameter '" + args[2] + "'");
    command.numbers = {sender, message, param};
    return true;
}

bool ParseServiceEvents(Checker& check) {
    const auto& args = check.command.args;
    // No argument is allowed and runs as on.
    if (!args.empty() && args[0] != "on" && args[0] != "off")
        return check.Fail("service-events takes on or off, got '" + args[0] + "'");
    return true;
}

bool ParseUsages(Checker& check) {
    Command& command = check.command;
    // Word 0 is the device ID, so usages start at word 1; they are kept in order, and the rule
    // requires at least one.
    for (size_t i = 1; i < command.args.size(); ++i) {
        uint16_t usage = 0;
        if (!ParseUsage(command.args[i], &usage))
            return check.Fail("bad usage '" + command.args[i] + "'");
        command.usages.push_back(usage);
    }
    return true;
}

bool ParseReport(Checker& check) {
    Command& command = check.command;
    const std::string& hex = command.args[1];
    // Needs an even count of hex digits with no separators: "0aFF" gives the bytes 0x0a and 0xff.
    if (hex.size() % 2 != 0)
        return check.Fail("bad report bytes '" + hex + "'");
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return check.Fail("bad report bytes '" + hex + "'");
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        command.bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return true;
}

bool ParseFault(Checker& check) {
    const auto& args = check.command.args;
    const std::string& what = args[1];
    const FaultName* fault = FindFault(what);
    if (fault == nullptr)
        return check.Fail("unknown fault '" + what + "'");
    // The third word must be present exactly when this fault takes a number.
    if (fault->takesNumber != (args.size() == 3))
        return check.Fail("fault " + what +
                          (fault->takesNumber ? " takes a number" : " takes no number"));
    uint64_t value = 0;
    // The number is only checked here (0 to 0xFFFFFFFF); the run step hands the text on to
    // Host::Fault.
    if (fault->takesNumber && !ParseUnsigned(args[2], 0xFFFFFFFFull, &value))
        return check.Fail("bad number '" + args[2] + "'");
    return true;
}

bool ParseEnd(Checker& check) {
    // ParseScenario's inner loop takes the end line of a file block, so an end that reaches here
    // has no file before it.
    return check.Fail("end without file");
}

// The setup flag marks set, dataref, file, service-events, plug, fault and end as commands that do
// not trigger the automatic start. FindCommand takes the first entry with a matching name.
const CommandRule kCommands[] = {
    {"frame", false, 0, 1, nullptr, &ParseFrame,
     [](Host& host, const Command& command, std::string*) {
         host.Frames(static_cast<uint64_t>(command.numbers[0]));
         return true;
     }},
    {"advance", false, 1, 1, nullptr, &ParseAdvance,
     [](Host& host, const Command& command, std::string*) {
         host.Advance(static_cast<uint32_t>(command.numbers[0]));
         return true;
     }},
    {"set", true, 2, kAny, " takes a name and a value", nullptr,
     [](Host& host, const Command& command, std::string* error) {
         return host.SetData(command.rest, error);
     }},
    {"dataref", true, 2, kAny, " takes a name, a type and an optional value", &ParseDataRef,
     [](Host& host, const Command& command, std::string* error) {
         return host.CreateData(command.args[0], command.args[1], command.value, error);
     }},
    {"ramp", false, 3, 3, " takes a name, a value and milliseconds", &ParseRamp,
     [](Host& host, const Command& command, std::string* error) {
         return host.Ramp(command.args[0], command.args[1],
                          static_cast<uint32_t>(command.numbers[0]), error);
     }},
    {"aircraft", false, 1, kAny, " takes a path", nullptr,
     [](Host& host, const Command& command, std::string* error) {
         return host.Aircraft(command.rest, error);
     }},
    {"file", true, 1, kAny, " takes a path", nullptr,
     [](Host& host, const Command& command, std::string* error) {
         return host.WriteFile(command.rest, command.body, error);
     }},
    {"message", false, 3, 3, nullptr, &ParseMessage,
     [](Host& host, const Command& command, std::string*) {
         host.Message(static_cast<int>(command.numbers[0]), static_cast<int>(command.numbers[1]),
                      static_cast<intptr_t>(command.numbers[2]));
         return true;
     }},
    {"start", false, 0, 0, nullptr, nullptr,
     [](Host& host, const Command&, std::string*) {
         host.Start();
         return true;
     }},
    {"enable", false, 0, 0, nullptr, nullptr,
     [](Host& host, const Command&, std::string*) {
         host.Enable();
         return true;
     }},
    {"disable", false, 0, 0, nullptr, nullptr,
     [](Host& host, const Command&, std::string*) {
         host.Disable();
         return true;
     }},
    {"stop", false, 0, 0, nullptr, nullptr,
     [](Host& host, const Command&, std::string*) {
         host.Stop();
         return true;
     }},
    {"service-events", true, 0, 1, nullptr, &ParseServiceEvents,
     [](Host& host, const Command& command, std::string*) {
         host.ServiceEvents(command.args.empty() || command.args[0] == "on");
         return true;
     }},
    {"plug", true, 1, kAny, " takes a kind", nullptr,
     [](Host& host, const Command& command, std::string* error) {
         return host.Plug(command.args, error);
     }},
    {"unplug", false, 1, 1, nullptr, nullptr,
     [](Host& host, const Command& command, std::string* error) {
         return host.Unplug(command.args[0], error);
     }},
    {"press", false, 2, kAny, " takes a device and usages", &ParseUsages,
     [](Host& host, const Command& command, std::string* error) {
         return host.Buttons(command.args[0], command.usages, true, error);
     }},
    {"release", false, 2, kAny, " takes a device and usages", &ParseUsages,
     [](Host& host, const Command& command, std::string* error) {
         return host.Buttons(command.args[0], command.usages, false, error);
     }},
    {"report", false, 2, 2, nullptr, &ParseReport,
     [](Host& host, const Command& command, std::string* error) {
         return host.Report(command.args[0], command.bytes, error);
     }},
    {"fault", true, 2, 3, nullptr, &ParseFault,
     [](Host& host, const Command& command, std::string* error) {
         const auto& args = command.args;
         return host.Fault(args[0], args[1], args.size() > 2 ? args[2] : "", error);
     }},
    // Closes a file block; alone it is an error.
    {"end", true, 0, kAny, nullptr, &ParseEnd, nullptr},
};

// A linear scan over the table; null for an unknown name.
const CommandRule* FindCommand(const std::string& name) {
    for (const CommandRule& rule : kCommands)
        if (name == rule.name)
            return &rule;
    return nullptr;
}

// Checks the command's form and reads its numbers, usages and bytes.
bool CheckCommand(Command& command, std::string* error) {
    Checker check{command, error};
    const CommandRule* rule = FindCommand(command.name);
    if (rule == nullptr)
        return check.Fail("unknown command '" + command.name + "'");
    if (!CheckArgumentCount(*rule, check))
        return false;
    // A rule without a parse step accepts any arguments within its count.
    return rule->parse == nullptr || rule->parse(check);
}

}  // namespace

bool ParseScenario(const std::string& text, const std::string& fileName, Scenario* scenario,
                   std::string* error) {
    // Commands are cleared first; after a failure the scenario holds the commands parsed before
    // the failing line.
    scenario->fileName = fileName;
    scenario->commands.clear();
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    auto fail = [&](int line, const std::string& message) {
        *error = fileName + ":" + std::to_string(line) + ": " + message;
        return false;
    };
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw;
        // A '#' anywhere ends the line, including inside a set value or a path.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        Command command;
        command.line = number;
        // The name runs up to the first blank or tab; rest is everything after, trimmed.
        size_t space = line.find_first_of(" \t");
        command.name = line.substr(0, space);
        if (space != std::string::npos)
            command.rest = Trim(line.substr(space));
        command.args = Words(command.rest);
        // Body lines are kept as written apart from a trailing carriage return: they are neither
        // trimmed nor cut at '#'. The block ends at the first line whose trimmed text is end.
        if (command.name == "file") {
            bool closed = false;
            while (std::getline(in, raw)) {
                // Body lines are counted too, so errors in later commands give their true line
                // numbers.
                ++number;
                if (!raw.empty() && raw.back() == '\r')
                    raw.pop_back();
                if (Trim(raw) == "end") {
                    closed = true;
                    break;
                }
                command.body.push_back(raw);
            }
            if (!closed)
                return fail(command.line, "file without end");
        }
        std::string message;
        if (!CheckCommand(command, &message))
            return fail(command.line, message);
        scenario->commands.push_back(std::move(command));
    }
    return true;
}

bool RunScenario(const Scenario& scenario, Host* host, std::string* error) {
    // A start anywhere in the scenario turns off the automatic start, even for non-setup commands
    // that come before it.
    bool explicitStart = false;
    for (const auto& command : scenario.commands)
        if (command.name == "start")
            explicitStart = true;
    bool autoStarted = explicitStart;
    auto fail = [&](const Command& command, const std::string& message) {
        *error = scenario.fileName + ":" + std::to_string(command.line) + ": " + message;
        return false;
    };
    for (const auto& command : scenario.commands) {
        const CommandRule* rule = FindCommand(command.name);
        // End has no run step, so it fails here if it is ever reached.
        if (rule == nullptr || rule->run == nullptr)
            return fail(command, "unknown command '" + command.name + "'");
        // Example: "plug gdp", then "frame 3" runs the plug with the plugin not yet started, then
        // Start, then the frames.
        if (!autoStarted && !rule->setup) {
            host->Start();
            autoStarted = true;
        }
        std::string message;
        if (!rule->run(*host, command, &message))
            return fail(command, message);
    }
    // A scenario of only set-up commands, or with no commands at all, still starts the plugin once
    // at the end.
    if (!autoStarted)
        host->Start();
    return true;
}

}  // namespace Orv::Host
