// gauge-preview: a gauge file rendered as the gauge display would show it,
// for gauge authors, without the device.
//
//   gauge-preview GAUGE.xml [--set NAME=VALUE]... [--label ID=TEXT]... --out FILE.png
//   gauge-preview GAUGE.xml --list
//   gauge-preview --eval SCRIPT [--set NAME=VALUE]...
//
// NAME is a variable's name as the gauge's scripts write it (the dataref
// path, without the unit); every variable of that name takes VALUE, as the
// simulator would hand it over, and the others are 0.  --label puts a
// soft-button label in its row.  --list prints each variable the gauge
// registers as NAME,UNIT.  --eval prints what the script gives, alone on the
// last line.
//
// Exit codes: 0 done, 1 the gauge does not load or the picture cannot be
// written (the reason on standard error), 2 a wrong command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Orv::GaugePreview {

// Where the program's text goes: standard output and standard error, in the
// platform's way (UTF-8).
struct Output {
    std::function<void(const std::wstring&)> out;
    std::function<void(const std::wstring&)> err;
};

// The program, given its arguments (without the program's name).
int Run(const std::vector<std::wstring>& arguments, const Output& output);

}  // namespace Orv::GaugePreview
