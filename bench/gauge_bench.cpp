// The gauge engine: the script evaluator on typical gauge scripts (tokens
// evaluated per second, and the heap allocations of an evaluation, with a
// replaced operator new, of which there must be none), and loading a gauge
// of 20 elements from its file and pictures.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "platform/com.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/xml_tree.h"
#include "tests/support/bmp_writer.h"

namespace {

using namespace Orv;

// Scripts as gauge files write them: a needle with its clamp and scale, a
// block choosing between two readings, an attitude term, a visibility test.
const wchar_t* const kScripts[] = {
    L"(A:Airspeed select indicated or true,knots) 40 - 0 max 200 min 1.35 * dgrd",
    L"(A:Eng1 oil pressure,psi) 0.01 * d 1 &gt; if{ 1 } els{ (A:Eng1 oil pressure,psi) 0.01 * }",
    L"(A:Attitude indicator pitch degrees,ndegree) sin 120 * /-/ (&gt;A:Pitch offset,number)",
    L"(A:Heading indicator,pdegree) rddg 360 r - dnor 10 div 10 *",
    L"(A:Gear handle position,bool) 0.5 &gt; (A:Eng1 egt,degcf) 400 &lt; * if{ 1 } els{ 0 }",
};

// Tokens of a script's top level (an if{ or els{ token counts as one,
// whatever its block holds): the figure is a lower bound.
size_t CountTokens(const wchar_t* script) {
    size_t tokens = 1;
    int paren = 0;
    int brace = 0;
    for (const wchar_t* p = script; *p; ++p) {
        paren += (*p == L'(') - (*p == L')');
        brace += (*p == L'{') - (*p == L'}');
        tokens += *p == L' ' && paren <= 0 && brace < 1;
    }
    return tokens;
}

void BM_EvaluateGaugeScripts(benchmark::State& state) {
    GaugeVariableStore store;
    for (const wchar_t* script : kScripts)
        store.RegisterScript(script);
    store.AddVariable(L'A', L"Pitch offset", L"number");
    store.RegisterScript(nullptr);
    for (size_t i = 0; i < store.working.size(); ++i)
        store.working[i] = 50.0f + static_cast<float>(i) * 37.0f;
    size_t tokensPerPass = 0;
    for (const wchar_t* script : kScripts)
        tokensPerPass += CountTokens(script);

    long before = g_allocations.load();
    for (auto _ : state) {
        GaugeEvaluationContext context{&store, false};
        for (const wchar_t* script : kScripts)
            benchmark::DoNotOptimize(EvaluateScript(context, script));
    }
    long allocations = g_allocations.load() - before;
    state.counters["tokens_per_second"] = benchmark::Counter(
        static_cast<double>(tokensPerPass) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["allocations_per_pass"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0)
        state.SkipWithError("an evaluation allocated");
}
BENCHMARK(BM_EvaluateGaugeScripts);

// A gauge of 20 elements in the older dialect, as a gauge author writes one:
// each element a needle with its mask, axis, a three-point nonlinearity, a
// rotation with clamps and a visibility test; a 320 x 240 background and
// 20 needle pictures of 16 x 96, 24 bits.
class TwentyElementGauge {
public:
    TwentyElementGauge() {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() /
                  ("orv-gauge-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_ / "1024");
        WriteBmp(folder_ / "1024" / "back.bmp", 320, 240);
        WriteBmp(folder_ / "1024" / "mask.bmp", 64, 64);
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Gauge Name=\"Bench\" Version=\"1.0\">\n"
            "  <Image Name=\"back.bmp\" ImageSizes=\"160,120,320,240\"/>\n";
        for (int i = 0; i < 20; ++i) {
            std::string n = std::to_string(i);
            WriteBmp(folder_ / "1024" / ("needle" + n + ".bmp"), 16, 96);
            xml +=
                "  <Element>\n"
                "    <Position X=\"" +
                std::to_string(20 + i * 6) +
                "\" Y=\"60\"/>\n"
                "    <Visible>(A:sim/bench/power" +
                n +
                ",bool) 0.5 &gt;</Visible>\n"
                "    <MaskImage Name=\"mask.bmp\"><Axis X=\"16\" Y=\"16\"/></MaskImage>\n"
                "    <Image Name=\"needle" +
                n +
                ".bmp\">\n"
                "      <Axis X=\"4\" Y=\"44\"/>\n"
                "      <Nonlinearity>\n"
                "        <Item Value=\"0\" X=\"20\" Y=\"60\"/>\n"
                "        <Item Value=\"100\" X=\"80\" Y=\"10\"/>\n"
                "        <Item Value=\"200\" X=\"140\" Y=\"60\"/>\n"
                "      </Nonlinearity>\n"
                "    </Image>\n"
                "    <Rotate>\n"
                "      <Value Minimum=\"0\" Maximum=\"200\">(A:sim/bench/value" +
                n +
                ",knots) 40 - 0 max 200 min</Value>\n"
                "    </Rotate>\n"
                "  </Element>\n";
        }
        xml += "</Gauge>\n";
        std::ofstream(folder_ / "gauge.xml", std::ios::binary) << xml;
        path_ = folder_.wstring() + L"\\gauge.xml";
    }
    ~TwentyElementGauge() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::wstring& path() const { return path_; }

private:
    static void WriteBmp(const std::filesystem::path& path, int width, int height) {
        std::vector<uint8_t> file = TestSupport::Bmp24(
            width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), 0x808080));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }

    std::filesystem::path folder_;
    std::wstring path_;
};

// The whole load: the file read into its tree, the document built, every
// picture decoded, every script registered.
void BM_LoadGaugeOfTwentyElements(benchmark::State& state) {
    Platform::ComScope com;
    TwentyElementGauge gauge;
    long before = g_allocations.load();
    for (auto _ : state) {
        GaugeVariableStore store;
        GaugeDocument document;
        if (!document.Load(gauge.path(), &store) || document.elements.size() != 20) {
            state.SkipWithError("the gauge did not load");
            break;
        }
        benchmark::DoNotOptimize(document.elements.back()->image.Pixels());
    }
    state.counters["allocations_per_load"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LoadGaugeOfTwentyElements)->Unit(benchmark::kMicrosecond);

// A gauge of 240 x 240 with 10 elements as a real one has them: five
// needles turned by their values (two through a nonlinearity table), two
// cards scrolled under masks, two plain shifted pictures, one flag shown by
// a visibility test.
class TenElementGauge {
public:
    TenElementGauge() {
        document.background = Pattern(240, 240, 0x203040, 0x405060);
        document.background.PrepareScreenRows(kGaugeKeyGrey);  // as a load does
        document.hiresWidth = 240;
        document.hiresHeight = 240;
        for (int i = 0; i < 10; ++i) {
            std::wstring variable = L"(A:sim/bench/value" + std::to_wstring(i) + L",number)";
            store.RegisterScript(variable.c_str());
            auto element = std::make_unique<GaugeElement>();
            GaugeElement& e = *element;
            e.store = &store;
            e.gaugeWidth = 240;
            e.gaugeHeight = 240;
            e.hasImage = true;
            if (i < 5) {
                e.image = Pattern(8, 100, 0xFFFFFF, 0xFF0000);
                e.image.axisX = 4;
                e.image.axisY = 90;
                e.positionX = 40 + i * 40;
                e.positionY = 120;
                e.hasRotate = true;
                e.rotateScript = variable + L" 0.01 *";
                if (i >= 3)
                    e.nonlinearity = {{0, 0, 0, 225}, {100, 0, 0, 0}, {200, 0, 0, 135}};
            } else if (i < 7) {
                e.image = Pattern(60, 240, 0x00FF00, 0x0000FF);
                e.mask = Pattern(80, 80, 0x010101, 0xFFFFFF);
                e.hasMask = true;
                e.positionX = 20 + (i - 5) * 120;
                e.positionY = 20;
                e.hasShift = true;
                e.shiftScript = variable + L" 0.5 *";
                e.shiftScaleX = 0;
            } else {
                e.image = Pattern(40, 40, 0xFFFF00, 0x000000);
                e.positionX = 30 + (i - 7) * 60;
                e.positionY = 180;
                e.hasShift = true;
                e.shiftScript = variable + L" 0.1 *";
                if (i == 9) {
                    e.hasVisible = true;
                    e.visibleScript = variable + L" 50 &gt;";
                }
            }
            document.elements.push_back(std::move(element));
        }
    }
    // A new value for every variable, as the simulator moves them.
    void Step(int n) {
        for (size_t i = 0; i < store.working.size(); ++i)
            store.working[i] = static_cast<float>((n * 7 + static_cast<int>(i) * 31) % 200);
    }

    GaugeVariableStore store;
    GaugeDocument document;

private:
    // A picture of two colours in 8-pixel checks.
    static GaugeImage Pattern(int width, int height, uint32_t a, uint32_t b) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(((x / 8 + y / 8) % 2) ? a : b);
        std::vector<uint8_t> file = TestSupport::Bmp32(width, height, pixels);
        GaugeImage image;
        image.LoadFromBytes(file.data(), file.size(), 0, 0, false);
        return image;
    }
};

// No labels: the gauge alone.
class NoText final : public Platform::IText {
public:
    uint32_t RenderLine(std::wstring_view, const Platform::TextFont&, int32_t, int32_t,
                        std::vector<uint8_t>* coverage) override {
        coverage->clear();
        return 0;
    }
};

// Renderings of the gauge with new values each time: the surface cleared,
// the gauge drawn.  The first one (which makes the canvas and the labels)
// is not counted; none after it may allocate.
void MeasureRenderings(benchmark::State& state, TenElementGauge& gauge, Platform::IText& text) {
    GaugeSurface surface;
    int n = 0;
    gauge.Step(n);
    gauge.document.Draw(surface, text);
    long before = g_allocations.load();
    for (auto _ : state) {
        gauge.Step(++n);
        surface.Clear();
        gauge.document.Draw(surface, text);
        benchmark::DoNotOptimize(surface.Bytes());
    }
    long allocations = g_allocations.load() - before;
    state.counters["allocations_per_render"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0)
        state.SkipWithError("a rendering allocated");
}

void BM_RenderGaugeOfTenElements(benchmark::State& state) {
    TenElementGauge gauge;
    NoText text;
    MeasureRenderings(state, gauge, text);
}
BENCHMARK(BM_RenderGaugeOfTenElements)->Unit(benchmark::kMicrosecond);

// The same with six labels through the platform's text port: drawn once,
// then from what the surface keeps while they stay the same.
void BM_RenderGaugeOfTenElementsAndSixLabels(benchmark::State& state) {
    TenElementGauge gauge;
    for (int id = 1; id <= 6; ++id)
        gauge.document.AddButtonEvent(id, L"LABEL " + std::to_wstring(id), L"", 1, false);
    MeasureRenderings(state, gauge, Platform::Text());
}
BENCHMARK(BM_RenderGaugeOfTenElementsAndSixLabels)->Unit(benchmark::kMicrosecond);

// A label through the platform's text port, as a new label costs.
void BM_RenderOneLabel(benchmark::State& state) {
    Platform::TextFont font;
    std::vector<uint8_t> coverage;
    for (auto _ : state) {
        Platform::Text().RenderLine(L"XPDR 7000", font, 78, 40, &coverage);
        benchmark::DoNotOptimize(coverage.data());
    }
}
BENCHMARK(BM_RenderOneLabel)->Unit(benchmark::kMicrosecond);

// The yardstick: the finished picture copied once.
void BM_CopyScreenPicture(benchmark::State& state) {
    std::vector<uint8_t> from(kGaugeScreenBytes, 0x5A);
    std::vector<uint8_t> to(kGaugeScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyScreenPicture)->Unit(benchmark::kMicrosecond);

// The file's tree alone, the part that the XML backend does.
void BM_ReadTreeOfTwentyElementGauge(benchmark::State& state) {
    Platform::ComScope com;
    TwentyElementGauge gauge;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseXmlFile(gauge.path()));
}
BENCHMARK(BM_ReadTreeOfTwentyElementGauge)->Unit(benchmark::kMicrosecond);

}  // namespace
