// The gauge display in the host: its events in the log (gdp-led, gdp-image
// with the picture's digest and its PNG file, gdp-refused), the pictures in
// --out top row first in red, green, blue, the display serial number given
// apart, the unplug fault, faults a device does not take, and the digest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/device_ids.h"
#include "platform/com.h"
#include "platform/device_interfaces.h"
#include "platform/device_io.h"
#include "platform/image_files.h"
#include "platform/sim/sim_platform.h"
#include "platform/sync.h"
#include "sim/devices/gdp.h"
#include "sim/host/host.h"
#include "sim/host/panel_view.h"
#include "sim/host/sha256.h"
#include "tests/support/gdp_request.h"

namespace Orv::Host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The whole file is copied through its stream buffer, so the log comes back as one string with its
// newlines, and each check below is a substring search in it.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A shorter name for the shared header builder. The arguments pass through unchanged: payload
// length, command, then its two parameters.
Bytes Header(uint32_t length, uint32_t command, uint32_t p1, uint32_t p2) {
    return Test::GdpRequestHeader(length, command, p1, p2);
}

// The picture the device gets: bottom row first, blue, green, red.  The
// bottom-left pixel is (1, 2, 3) in that order, the top-right (4, 5, 6).
Bytes Picture() {
    // Each byte is i * 31 + 9 cut to eight bits, so neighbouring bytes differ and a swapped
    // channel or flipped row shows up; for example byte 1 is 40 and byte 2 is 71.
    Bytes picture(SimDevices::kGdpImageSize);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 31 + 9);
    // The first three bytes are the bottom-left pixel, in device order blue, green, red.
    picture[0] = 1;
    picture[1] = 2;
    picture[2] = 3;
    // The last three bytes end the top row, so they are the top-right pixel.
    picture[picture.size() - 3] = 4;
    picture[picture.size() - 2] = 5;
    picture[picture.size() - 1] = 6;
    return picture;
}

// Each test gets a folder of its own under the temp directory, named by the process id, and the
// folder goes away after the test. It holds the host's log and, when asked for, the pictures.
class HostGdp : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orv_host_gdp_" + std::to_string(::getpid()));
        // Clearing the folder first means a log or picture left there earlier cannot satisfy a
        // search below.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A host on the stub plugin, its log in the folder, pictures in out
    // (none when empty).
    std::unique_ptr<Host> MakeHost(const std::string& out) {
        Options options;
        options.log = (folder / "log.jsonl").string();
        options.plugin = ORV_STUB_PLUGIN;
        options.out = out;
        auto host = std::make_unique<Host>(options);
        std::string error;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
        // value. A failed Setup is still reported and the host is still returned.
        EXPECT_TRUE(host->Setup(&error)) << error;
        return host;
    }
    // The display interface of the (one) gauge display plugged.
    static std::wstring DisplayPath() {
        // Takes interface 0 of the list; with more than one display plugged, the first listed is
        // used.
        Platform::InterfaceList list =
            Platform::DeviceInterfaces().OpenInterfaceList(GUID_GDP_GLASSLINK_INTERFACE);
        std::wstring path;
        // The result of GetInterfacePath is not checked, so the path stays empty when no display
        // is listed.
        Platform::DeviceInterfaces().GetInterfacePath(list, 0, &path);
        Platform::DeviceInterfaces().CloseInterfaceList(list);
        return path;
    }
    // Gives 0 on success or the platform's last error code, so a test can compare the result with
    // kErrorDeviceNotConnected.
    static uint32_t Write(Platform::Handle device, const Bytes& bytes) {
        uint32_t moved = 0;
        if (!Platform::DeviceIo().Write(device, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        &moved, nullptr))
            return Platform::Sync().GetLastError();
        return 0;
    }

    fs::path folder;
};

TEST_F(HostGdp, LogsLedsPicturesAndRefusedRequestsAndWritesThePictures) {
    fs::path out = folder / "pictures";
    std::unique_ptr<Host> host = MakeHost(out.string());
    std::string error;
    // The gdp kind takes a name, a HID serial and a display serial number of its own.
    ASSERT_TRUE(host->Plug({"gdp", "g/1", "serial=S1", "display-serial=D1"}, &error)) << error;
    // display-serial is accepted only by a gdp; a toggle with it is refused with the error checked
    // next.
    EXPECT_FALSE(host->Plug({"toggle", "t", "display-serial=D2"}, &error));
    EXPECT_EQ(error, "plug: display-serial is for a gdp");

    Platform::ScopedDevice device(Platform::DeviceIo().Open(DisplayPath().c_str(), false));
    ASSERT_TRUE(device);
    // The display serial number, given apart from the HID one.
    uint8_t serial[128] = {};
    uint32_t returned = 0;
    ASSERT_TRUE(Platform::DeviceIo().IoControl(device.get(), SimDevices::kGdpGetSerialNumber,
                                               nullptr, 0, serial, 128, &returned, nullptr));
    // The literal is split after "D\0" so that the 1 is not read into an octal escape "\01". The
    // bytes are D and 1, each followed by a zero byte, then a zero terminator, as two-byte
    // characters.
    EXPECT_EQ(std::string(serial, serial + 6), std::string("D\0"
                                                           "1\0\0\0",
                                                           6));

    // Sets LED 4 to state 1, which the log must show as the gdp-led line below.
    EXPECT_EQ(Write(device.get(), Header(0, SimDevices::kGdpSetLed, 4, 1)), 0u);
    Bytes picture = Picture();
    // The header's length field is the picture size, and the picture follows the header in the
    // same write.
    Bytes image = Header(SimDevices::kGdpImageSize, SimDevices::kGdpSetImage, 0, 0);
    image.insert(image.end(), picture.begin(), picture.end());
    EXPECT_EQ(Write(device.get(), image), 0u);
    // The same picture is written twice; each write gives its own numbered file, g_1-0001.png and
    // g_1-0002.png.
    EXPECT_EQ(Write(device.get(), image), 0u);
    // The device does not know command 0x33, yet the write still completes with 0. The request is
    // logged as gdp-refused with its whole header in hex.
    EXPECT_EQ(Write(device.get(), Header(0, 0x33, 0, 0)), 0u);
    // The handle is closed before Finish, and the log is read only after Finish.
    device.reset();
    host->Finish();

    std::string log = ReadText(folder / "log.jsonl");
    // The digest is taken over the picture bytes in device order, not over the PNG, so both
    // gdp-image lines carry the same digest.
    const std::string digest = Sha256Hex(picture.data(), picture.size());
    // Every line is at frame 0 because the host is never advanced. The slash in the device name
    // g/1 becomes an underscore in the file names.
    for (const std::string& line : {
             std::string(R"({"frame":0,"ev":"gdp-led","device":"g/1","led":4,"state":1})"),
             R"({"frame":0,"ev":"gdp-image","device":"g/1","sha256":")" + digest +
                 R"(","png":"g_1-0001.png"})",
             R"({"frame":0,"ev":"gdp-image","device":"g/1","sha256":")" + digest +
                 R"(","png":"g_1-0002.png"})",
             R"({"frame":0,"ev":"gdp-refused","device":"g/1","reason":"unknown command 0x33",)"
             R"("header":")" +
                 HexBytes(Header(0, 0x33, 0, 0)) + R"("})",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    }

    // The file: top row first, red, green, blue.
    Platform::ComScope com;
    int32_t width = 0, height = 0;
    Bytes rgb;
    // ReadPng gives three bytes per pixel, red, green, blue, with the top row first.
    ASSERT_EQ(Platform::ImageFiles().ReadPng(Sim::FromUtf8((out / "g_1-0001.png").string()), &width,
                                             &height, &rgb),
              Platform::kSOk);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    // A row is 320 * 3 = 960 bytes, and row 239 is the bottom. There the device's first pixel (1,
    // 2, 3) must read back reversed as (3, 2, 1).
    const size_t bottomLeft = 239 * 960;
    EXPECT_EQ(Bytes(rgb.begin() + bottomLeft, rgb.begin() + bottomLeft + 3), (Bytes{3, 2, 1}));
    // Bytes 957 to 959 are the last pixel of the top row, which is the device's last pixel (4, 5,
    // 6) reversed.
    EXPECT_EQ(Bytes(rgb.begin() + 957, rgb.begin() + 960), (Bytes{6, 5, 4}));
    // Every row is checked, but only every 53rd column: x = 0, 53, ..., 318. File row r comes from
    // device row 239 - r, with blue and red swapped.
    for (size_t row = 0; row < 240; ++row)
        for (size_t x = 0; x < 320; x += 53) {
            const uint8_t* from = picture.data() + (239 - row) * 960 + 3 * x;
            const uint8_t* to = rgb.data() + row * 960 + 3 * x;
            ASSERT_EQ(Bytes(to, to + 3), (Bytes{from[2], from[1], from[0]})) << row << "," << x;
        }
    EXPECT_TRUE(fs::exists(out / "g_1-0002.png"));
}

TEST_F(HostGdp, WithoutOutThePictureHasNoFile) {
    std::unique_ptr<Host> host = MakeHost("");
    std::string error;
    ASSERT_TRUE(host->Plug({"gdp"}, &error)) << error;
    Platform::ScopedDevice device(Platform::DeviceIo().Open(DisplayPath().c_str(), false));
    Bytes image = Header(SimDevices::kGdpImageSize, SimDevices::kGdpSetImage, 0, 0);
    // Appends a full picture of zero bytes, so the picture is all black.
    image.resize(image.size() + SimDevices::kGdpImageSize, 0);
    EXPECT_EQ(Write(device.get(), image), 0u);
    device.reset();
    host->Finish();
    std::string log = ReadText(folder / "log.jsonl");
    Bytes black(SimDevices::kGdpImageSize, 0);
    // Plugged without a name, the device is called gdp-1. Without --out the png field is null.
    EXPECT_NE(log.find(R"({"frame":0,"ev":"gdp-image","device":"gdp-1","sha256":")" +
                       Sha256Hex(black.data(), black.size()) + R"(","png":null})"),
              std::string::npos)
        << log;
}

TEST_F(HostGdp, TheUnplugFaultPullsTheDeviceOutAndFaultsMustBeTaken) {
    std::unique_ptr<Host> host = MakeHost("");
    std::string error;
    ASSERT_TRUE(host->Plug({"gdp", "g"}, &error)) << error;
    ASSERT_TRUE(host->Plug({"toggle", "t"}, &error)) << error;
    EXPECT_FALSE(host->Fault("t", "silent", "", &error));
    EXPECT_EQ(error, "fault silent: the toggle t does not take it");
    // lamp is not a fault a gdp takes, so this call fails.
    EXPECT_FALSE(host->Fault("g", "lamp", "", &error));
    // silent and unplug take an empty argument; the faults below are given "0".
    for (const char* fault : {"silent", "unplug"})
        EXPECT_TRUE(host->Fault("g", fault, "", &error)) << fault << ": " << error;
    for (const char* fault : {"open", "ioctl", "write", "response", "pending"})
        EXPECT_TRUE(host->Fault("g", fault, "0", &error)) << fault << ": " << error;

    Platform::ScopedDevice device(Platform::DeviceIo().Open(DisplayPath().c_str(), false));
    // The first write still completes, yet no gdp-led line is ever logged for it (checked at the
    // end). The second write finds the device gone.
    EXPECT_EQ(Write(device.get(), Header(0, SimDevices::kGdpSetLed, 1, 1)), 0u);
    EXPECT_EQ(Write(device.get(), Header(0, SimDevices::kGdpSetLed, 1, 1)),
              Platform::kErrorDeviceNotConnected);
    // Until the host advances it has not taken the removal; after that the name g no longer refers
    // to a plugged device.
    host->Advance(0);  // the host sees it gone
    EXPECT_FALSE(host->Fault("g", "silent", "", &error));
    EXPECT_EQ(error, "no plugged device 'g'");
    device.reset();
    host->Finish();
    std::string log = ReadText(folder / "log.jsonl");
    // The removal is logged as a detach of kind gdp.
    EXPECT_NE(log.find(R"({"frame":0,"ev":"detach","device":"g","kind":"gdp")"), std::string::npos)
        << log;
    EXPECT_EQ(log.find(R"("ev":"gdp-led")"), std::string::npos) << "pulled before it was taken";
}

TEST(Sha256, KnownDigests) {
    // Lengths 55 and 56 sit either side of the one-block limit: 55 bytes plus the 0x80 byte and an
    // 8-byte length fill exactly 64. Lengths 119 and 120 do the same for two blocks (119 + 9 =
    // 128). Lengths 63, 64 and 65 sit at the block size itself.
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Around the block and padding edges.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // The trace shows the length rather than the text, since one case is a million characters
        // long.
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                  c.digest);
    }
}

TEST(PanelView, ShowsTheGaugeDisplaysLedsAndPicture) {
    std::array<uint8_t, 9> leds = {0, 1, 0, 0, 1, 0, 0, 0, 1};
    // One character per LED: its index when lit, a dot when off. So {0,1,0,0,1,0,0,0,1} gives
    // ".1..4...8", and an empty picture name gives "none".
    EXPECT_EQ(DescribeGdp(leds, ""), "leds .1..4...8  picture none");
    // An empty LED array shows nine dots.
    EXPECT_EQ(DescribeGdp({}, "gdp-1-0003.png"), "leds .........  picture gdp-1-0003.png");
}

}  // namespace
}  // namespace Orv::Host
