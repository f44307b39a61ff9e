// oes-tool: makes software seals into the seal store and drives a seal
// component (liboes.so) to list, show, sign and verify.
//
// Exit codes: 0 done; 1 failed (the component's code and text on standard
// error); 2 wrong usage.
#include "oes-library.h"
#include "oes-pin.h"
#include "oes-stamp.h"

#include "oes-crypto.h"
#include "oes-errors.h"
#include "oes-maker.h"
#include "oes-store.h"
#include "oes-time.h"

#include <QGuiApplication>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Installed as Qt's message handler by make-seal; the empty body discards what Qt reports.
void dropQtMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

using ByteVector = std::vector<unsigned char>;

const char kUsage[] =
    "usage: oes-tool [--lib PATH] [--store DIR] [--trust DIR] COMMAND [OPTIONS]\n"
    "  make-seal NAME [--type N] [--days N] [--size MM] [--pin-stdin]\n"
    "  list\n"
    "  info (--seal ID | --seal-file FILE)\n"
    "  sign --seal ID (--digest HEX | --file FILE) --property TEXT --out FILE\n"
    "       [--time YYYYMMDDhhmmssZ] [--pin-stdin]\n"
    "  verify --value FILE (--digest HEX | --file FILE) --property TEXT\n"
    "       [--seal ID | --seal-file FILE] [--time YYYYMMDDhhmmssZ] [--online]\n"
    "The PIN is read from the terminal without echo, or with --pin-stdin from\n"
    "the first line of standard input.\n";

// These two sets decide how the command line is split: a name in the first consumes the next
// argument, one in the second stands alone. A new option must be entered in one of them, or
// parseArguments refuses it as unknown.
const std::set<std::string> kValueOptions = { "--lib",  "--store", "--trust", "--seal",
                                              "--seal-file", "--digest", "--file", "--property",
                                              "--time", "--out", "--value", "--type",
                                              "--days", "--size" };
const std::set<std::string> kFlags = { "--pin-stdin", "--online" };

// The split command line. Options are keyed with their leading dashes, as in "--seal". value gives
// an empty string for an option that is absent, so code that must tell absent from empty asks has
// first.
struct Options
{
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool has(const std::string &name) const { return values.count(name) != 0; }
    std::string value(const std::string &name) const
    {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Thrown for a wrong command line, by the parser as well as by the commands. It does not derive
// from std::exception; main catches it by its own clause, prints the usage text and exits with 2.
struct UsageError
{
    std::string reason;
};

// Options may stand before or after the command, since the first argument that is no option
// becomes the command and later ones are positional. When an option is repeated, its last value
// wins.
Options parseArguments(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (kValueOptions.count(arg)) {
            if (i + 1 >= argc)
                throw UsageError { arg + " needs a value" };
            // The next argument is taken as it stands, even when it begins with a dash, and the
            // index moves past it.
            o.values[arg] = argv[++i];
        } else if (kFlags.count(arg)) {
            o.flags.insert(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError { "unknown option " + arg };
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.positional.push_back(arg);
        }
    }
    return o;
}

// Prints the error and returns 1, the exit code for failure, so that a command can end with
// "return fail(...)". Helpers that return this 1 have already reported the error; their callers
// just pass it on.
int fail(long code, const std::string &text)
{
    std::fprintf(stderr, "oes-tool: error 0x%lX: %s\n", code, text.c_str());
    return 1;
}

// For codes returned by the loaded component, whose own text is shown.
int failWith(const OesLibrary &lib, long code)
{
    return fail(code, lib.errorText(code));
}

// For codes from the oes functions the tool calls directly. They are looked up without a
// component, because make-seal runs before one is loaded.
int failCore(long code)
{
    const char *text = oes::errorText(code);
    return fail(code, text ? text : "unknown error");
}

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the path is built from the returned length. When the
    // link cannot be read, the current folder stands in.
    if (n <= 0)
        return ".";
    std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    // "/opt/x/oes-tool" gives "/opt/x". A program directly under the root gives an empty string,
    // which still makes "/liboes.so" once the caller adds its part.
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool readWholeFile(const std::string &path, ByteVector &out)
{
    // The limit keeps the size within int, the type in which the component's functions take
    // lengths.
    return oes::readFileLimited(path, size_t(INT_MAX / 2), out, nullptr, true);
}

bool writeWholeFile(const std::string &path, const ByteVector &data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    // Flushing before the test brings out write errors that buffering would hide; a file that did
    // not open tests false here too.
    return bool(file.flush());
}

// Takes upper and lower case digits without separators; "3f" becomes 3 * 16 + 15 = 63. An empty or
// odd-length string is refused. After a bad digit, out may hold the bytes before it, so it counts
// only when the result is true.
bool parseHex(const std::string &hex, ByteVector &out)
{
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'  ? c - 'a' + 10
            : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                    : -1;
    };
    if (hex.empty() || hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// The component's functions take non-const pointers, hence the non-const references. An empty
// buffer is passed as null together with its length of 0, which is how optional arguments left out
// by the user reach the component.
unsigned char *ptr(ByteVector &b)
{
    return b.empty() ? nullptr : b.data();
}

unsigned char *ptr(std::string &s)
{
    return s.empty() ? nullptr : reinterpret_cast<unsigned char *>(&s[0]);
}

// With confirm, the terminal is asked twice and both entries must match. Standard input is read
// once whatever confirm says, as the PIN is its first line.
bool readPin(const Options &o, Pin &pin, bool confirm)
{
    if (o.flags.count("--pin-stdin"))
        return readPinFromStdin(pin);
    if (!readPinFromTerminal("印章库口令 (PIN): ", pin))
        return false;
    if (!confirm)
        return true;
    Pin again;
    if (!readPinFromTerminal("再次输入口令 (PIN again): ", again) || !(again == pin)) {
        std::fprintf(stderr, "oes-tool: the two PINs differ\n");
        return false;
    }
    return true;
}

// The digest of --digest (hex) or of the --file's bytes by SM3.
int documentDigest(const Options &o, const OesLibrary &lib, ByteVector &digest)
{
    // Equal answers mean both options or neither were given, and either case is wrong usage.
    if (o.has("--digest") == o.has("--file"))
        throw UsageError { "give one of --digest and --file" };
    if (o.has("--digest")) {
        if (!parseHex(o.value("--digest"), digest))
            throw UsageError { "--digest wants hexadecimal digits" };
        return OES_OK;
    }
    ByteVector data;
    if (!readWholeFile(o.value("--file"), data))
        return fail(OES_ERR_ARGUMENT, "cannot read " + o.value("--file"));
    std::string method = OES_DIGEST_SM3;
    const int rc = fetchBytes(
        [&](unsigned char *buf, int *len) {
            // The lambda runs twice inside fetchBytes, first for the length and then for the
            // bytes, so the file's data must stay unchanged between the calls.
            return lib.digest(ptr(data), int(data.size()), ptr(method), int(method.size()), buf, len);
        },
        digest);
    return rc == OES_OK ? OES_OK : failWith(lib, rc);
}

// Fills seal from a file or, by its id, from the component. With neither option it is wrong usage
// if required is set; otherwise seal stays empty and the result is OES_OK. A failure has been
// reported when this returns.
int loadSealBytes(const Options &o, const OesLibrary &lib, ByteVector &seal, bool required)
{
    if (o.has("--seal") && o.has("--seal-file"))
        throw UsageError { "give --seal or --seal-file, not both" };
    if (o.has("--seal-file")) {
        if (!readWholeFile(o.value("--seal-file"), seal))
            return fail(OES_ERR_ARGUMENT, "cannot read " + o.value("--seal-file"));
        return OES_OK;
    }
    if (!o.has("--seal")) {
        if (required)
            throw UsageError { "give --seal or --seal-file" };
        return OES_OK;
    }
    std::string id = o.value("--seal");
    const int rc = fetchBytes(
        [&](unsigned char *buf, int *len) { return lib.getSeal(ptr(id), int(id.size()), buf, len); },
        seal);
    return rc == OES_OK ? OES_OK : failWith(lib, rc);
}

int makeSealCommand(const Options &o)
{
    if (o.positional.size() != 1)
        throw UsageError { "make-seal takes one NAME" };
    const std::string name = o.positional[0];
    const long days = o.has("--days") ? std::atol(o.value("--days").c_str()) : 1095;
    const long sizeMm = o.has("--size") ? std::atol(o.value("--size").c_str()) : 40;
    const long type = o.has("--type") ? std::atol(o.value("--type").c_str()) : 1;
    // Bytes that are not valid UTF-8 do not survive the trip through QString, so a changed result
    // shows a bad name.
    if (name.empty() || QString::fromUtf8(name.c_str()).toUtf8().toStdString() != name)
        throw UsageError { "NAME must be UTF-8 text" };
    // atol gives 0 for text that is not a number, which falls below each lower bound here and is
    // refused as well.
    if (days < 1 || days > 36500 || sizeMm < 10 || sizeMm > 100 || type < 1 || type > 99)
        throw UsageError { "--days 1..36500, --size 10..100, --type 1..99" };

    const std::string store = oes::storeFolder();
    std::vector<oes::UnlockedSeal> existing;
    // An empty store has no seal to test the PIN against, so a typing error would go unnoticed;
    // that is why the PIN is then asked for twice.
    const bool fresh = oes::listSeals().empty();
    Pin pin;
    if (!readPin(o, pin, fresh))
        return fail(OES_ERR_ARGUMENT, "no PIN given");
    if (pin.size < 6)
        return fail(OES_ERR_ARGUMENT, "the PIN must have at least 6 characters");
    // One PIN protects the whole store: a new seal takes the PIN that
    // opens the seals already there.
    if (!fresh) {
        // Opening the existing seals is the test of the PIN. It comes before anything is drawn or
        // made, so a wrong one leaves the store as it was.
        const int rc = oes::unlockSeals(oes::Bytes(pin.bytes(), pin.size), existing);
        if (rc != OES_OK)
            return failCore(rc);
    }

    // Qt only draws the picture here; its notes about the platform would
    // only clutter the tool's output.
    qInstallMessageHandler(dropQtMessage);
    // QGuiApplication keeps references to argc and argv, so both must outlive app. The offscreen
    // platform lets the fonts work without a display.
    int argc = 3;
    char arg0[] = "oes-tool", arg1[] = "-platform", arg2[] = "offscreen";
    char *argv[] = { arg0, arg1, arg2, nullptr };
    QGuiApplication app(argc, argv);
    // Twelve pixels per millimetre: the default 40 mm gives 480 pixels, and the permitted 10 to
    // 100 mm give 120 to 1200, above the 32 that drawStampPng requires.
    const QByteArray png = drawStampPng(QString::fromUtf8(name.c_str()), int(sizeMm * 12));
    if (png.isEmpty())
        return fail(OES_ERR_INTERNAL, "cannot draw the stamp picture");

    oes::SealRequest request;
    request.name = name;
    request.type = type;
    request.validStart = oes::currentTime();
    // The cast comes before the multiplication because 36500 days are 3153600000 seconds, too many
    // for a 32-bit long. The default 1095 days add 94608000.
    request.validEnd = request.validStart + int64_t(days) * 86400;
    request.picture.assign(png.begin(), png.end());
    request.widthMm = request.heightMm = sizeMm;
    oes::MadeSeal made;
    int rc = oes::makeSeal(request, made);
    // The folder is written only once the seal has been made; a failure of either step ends in the
    // same report below. The certificates and the key are lent by get() and still belong to made.
    if (rc == OES_OK)
        rc = oes::writeSealFolder(store, made.esId, oes::Bytes(made.seal), made.signerCert.get(),
                                  made.makerCert.get(), made.signerKey.get(),
                                  oes::Bytes(pin.bytes(), pin.size));
    if (rc != OES_OK)
        return failCore(rc);
    // Standard output carries just the id and name, in the form list prints; the note on the files
    // goes to standard error, so a script can read the id.
    std::printf("%s\t%s\n", made.esId.c_str(), name.c_str());
    std::fprintf(stderr, "seal files in %s/%s (maker.pem is the root for a trust folder)\n",
                 store.c_str(), made.esId.c_str());
    return 0;
}

int listCommand(const OesLibrary &lib)
{
    ByteVector list;
    const int rc = fetchBytes([&](unsigned char *buf, int *len) { return lib.getSealList(buf, len); }, list);
    if (rc != OES_OK)
        return failWith(lib, rc);
    // The list is a run of zero-terminated pairs, id then name, closed by an empty id. For "A", 0,
    // "B", 0, 0 the id is read at 0 and the name at 2; pos is then 4, where the zero ends the
    // loop.
    list.push_back(0);
    size_t pos = 0;
    while (pos + 1 < list.size() && list[pos] != 0) {
        const std::string id(reinterpret_cast<const char *>(&list[pos]));
        pos += id.size() + 1;
        const std::string name(reinterpret_cast<const char *>(&list[pos]));
        pos += name.size() + 1;
        std::printf("%s\t%s\n", id.c_str(), name.c_str());
    }
    return 0;
}

int infoCommand(const Options &o, const OesLibrary &lib)
{
    ByteVector seal;
    if (const int rc = loadSealBytes(o, lib, seal, true))
        return rc;
    // One length for each of the eleven items, in the order of the function's parameters. This
    // first call passes null buffers and gets the sizes; the second must pair the same indexes.
    int lengths[11] = {};
    int rc = lib.getSealInfo(ptr(seal), int(seal.size()), nullptr, &lengths[0], nullptr, &lengths[1],
                             nullptr, &lengths[2], nullptr, &lengths[3], nullptr, &lengths[4],
                             nullptr, &lengths[5], nullptr, &lengths[6], nullptr, &lengths[7],
                             nullptr, &lengths[8], nullptr, &lengths[9], nullptr, &lengths[10]);
    if (rc != OES_OK)
        return failWith(lib, rc);
    // The extra byte gives even a zero-length item a real buffer, since a null one is what the
    // first call uses to ask for sizes.
    std::vector<ByteVector> items(11);
    for (int i = 0; i < 11; ++i)
        items[size_t(i)].assign(size_t(lengths[i]) + 1, 0);
    auto b = [&](int i) { return items[size_t(i)].data(); };
    rc = lib.getSealInfo(ptr(seal), int(seal.size()), b(0), &lengths[0], b(1), &lengths[1], b(2),
                         &lengths[2], b(3), &lengths[3], b(4), &lengths[4], b(5), &lengths[5], b(6),
                         &lengths[6], b(7), &lengths[7], b(8), &lengths[8], b(9), &lengths[9], b(10),
                         &lengths[10]);
    if (rc != OES_OK)
        return failWith(lib, rc);
    // Uses the lengths as the second call left them, so the spare zero is not part of the text.
    auto text = [&](int i) { return std::string(reinterpret_cast<const char *>(b(i)), size_t(lengths[i])); };
    // Item 5 is a certificate in binary form, so its common name is shown instead of its bytes;
    // "none" appears when it cannot be read.
    oes::X509Ptr signer = oes::readCertificate(oes::Bytes(b(5), size_t(lengths[5])));
    std::printf("seal id: %s\nversion: %s\nvendor: %s\ntype: %s\nname: %s\n", text(0).c_str(),
                text(1).c_str(), text(2).c_str(), text(3).c_str(), text(4).c_str());
    std::printf("signer certificate: %s (%d bytes)\n",
                signer ? oes::certificateCommonName(signer.get()).c_str() : "none", lengths[5]);
    std::printf("valid from: %s\nvalid to: %s\nmade: %s\nmaker: %s\nalgorithm: %s\n",
                text(6).c_str(), text(7).c_str(), text(8).c_str(), text(9).c_str(), text(10).c_str());
    int imageLength = 0, width = 0, height = 0;
    // The null buffer asks for the length, width and height without fetching the picture. A
    // failure here is printed as part of the listing, and the command still ends with 0.
    rc = lib.getSealImage(ptr(seal), int(seal.size()), 0, nullptr, &imageLength, &width, &height);
    if (rc == OES_OK)
        std::printf("picture: %d x %d mm, %d bytes\n", width, height, imageLength);
    else
        std::printf("picture: %s\n", lib.errorText(rc).c_str());
    return 0;
}

int signCommand(const Options &o, const OesLibrary &lib)
{
    if (!o.has("--seal") || !o.has("--property") || !o.has("--out"))
        throw UsageError { "sign needs --seal, --property and --out" };
    ByteVector digest;
    // The digest comes before the PIN, so an unreadable file or bad hex ends the command before
    // the user is asked for anything.
    if (const int rc = documentDigest(o, lib, digest))
        return rc;
    Pin pin;
    if (!readPin(o, pin, false))
        return fail(OES_ERR_ARGUMENT, "no PIN given");
    // The component must be logged in before it signs. From here on, the login has to be matched
    // by the logout below.
    int rc = lib.login(pin.bytes(), int(pin.size));
    if (rc != OES_OK)
        return failWith(lib, rc);
    std::string id = o.value("--seal"), property = o.value("--property");
    std::string method = OES_METHOD_SM2_SM3, time = o.value("--time");
    ByteVector value;
    rc = fetchBytes(
        [&](unsigned char *buf, int *len) {
            return lib.sign(ptr(id), int(id.size()), ptr(property), int(property.size()),
                            ptr(digest), int(digest.size()), ptr(method), int(method.size()),
                            ptr(time), int(time.size()), buf, len);
        },
        value);
    // Comes before rc is tested, so the login ends whether signing worked or not.
    lib.logout();
    if (rc != OES_OK)
        return failWith(lib, rc);
    if (!writeWholeFile(o.value("--out"), value))
        return fail(OES_ERR_ARGUMENT, "cannot write " + o.value("--out"));
    std::printf("signed: %zu bytes in %s\n", value.size(), o.value("--out").c_str());
    return 0;
}

int verifyCommand(const Options &o, const OesLibrary &lib)
{
    if (!o.has("--value") || !o.has("--property"))
        throw UsageError { "verify needs --value and --property" };
    ByteVector digest, value, seal;
    if (const int rc = documentDigest(o, lib, digest))
        return rc;
    // The seal is optional here: without --seal or --seal-file it stays empty and goes to the
    // component as null with length 0.
    if (const int rc = loadSealBytes(o, lib, seal, false))
        return rc;
    if (!readWholeFile(o.value("--value"), value))
        return fail(OES_ERR_ARGUMENT, "cannot read " + o.value("--value"));
    std::string property = o.value("--property"), time = o.value("--time");
    const int rc = lib.verify(ptr(seal), int(seal.size()), ptr(property), int(property.size()),
                              ptr(digest), int(digest.size()), nullptr, 0, ptr(time),
                              int(time.size()), ptr(value), int(value.size()),
                              o.flags.count("--online") ? 1 : 0);
    // Both valid outcomes exit with 0, so a script that cares about the signer's trust must read
    // the printed line. Otherwise the line separates a value found not valid from a check that
    // could not be done, and both exit with 1.
    if (OES_VERIFY_VALID(rc)) {
        std::printf("valid\n");
        return 0;
    }
    if (OES_VERIFY_UNTRUSTED(rc)) {
        std::printf("valid, signer not trusted\n");
        return 0;
    }
    std::printf("%s\n", OES_VERIFY_NOT_VALID(rc) ? "not valid" : "could not check");
    return failWith(lib, rc);
}

int run(const Options &o)
{
    // Set before any command runs or the component is loaded, so that code in this process finds
    // the chosen folders in the environment. The last argument, 1, replaces an inherited value.
    if (o.has("--store"))
        setenv("MIRVEX_SEAL_STORE", o.value("--store").c_str(), 1);
    if (o.has("--trust"))
        setenv("MIRVEX_SEAL_TRUST", o.value("--trust").c_str(), 1);
    // Needs no component, so it is dispatched before the library is looked for.
    if (o.command == "make-seal")
        return makeSealCommand(o);
    static const std::set<std::string> driven = { "list", "info", "sign", "verify" };
    // Checked before loading, so a mistyped command is reported as wrong usage and not as a
    // library that cannot be found.
    if (!driven.count(o.command))
        throw UsageError { o.command.empty() ? "no command" : "unknown command " + o.command };
    if (o.command != "make-seal" && !o.positional.empty())
        throw UsageError { "unexpected argument " + o.positional[0] };
    // Lives until run returns, so the component stays loaded for the whole command and is closed
    // afterwards.
    OesLibrary lib;
    std::string error;
    const std::string path = o.has("--lib") ? o.value("--lib") : programFolder() + "/liboes.so";
    if (!lib.load(path, error))
        return fail(OES_ERR_ARGUMENT, error);
    if (o.command == "list")
        return listCommand(lib);
    if (o.command == "info")
        return infoCommand(o, lib);
    if (o.command == "sign")
        return signCommand(o, lib);
    return verifyCommand(o, lib);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(parseArguments(argc, argv));
    } catch (const UsageError &e) {
        std::fprintf(stderr, "oes-tool: %s\n%s", e.reason.c_str(), kUsage);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "oes-tool: %s\n", e.what());
        return 1;
    }
}
