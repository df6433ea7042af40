/*
 * Turns a bench text written in TOML into a BenchDescription: the [options] and [usb_delay] tables
 * plus the [[bridge]], [[fault]] and [[event]] arrays. A Reader wraps the caller's LoadResult, so
 * every check reports into one error list, prefixed with the source line when the node has one.
 * Fields change only when their key is present and passes its check, so absent keys keep the
 * defaults of BenchOptions, BridgeSpec and the rule types. Bridge references in faults and events
 * are checked only after every array is read, and any error at all empties the description and
 * leaves ok false.
 */
#include "sim/bench_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "platform/toml/bounded_parse.h"

namespace veld::sim {

namespace {

// Typed getters over one TOML table; each reports its own error, so callers only decide what a
// missing key means.
class Reader {
  public:
    // Keeps a reference, so the LoadResult must outlive the Reader.
    explicit Reader(LoadResult& r) : r_(r) {}

    void error(const toml::node* n, const std::string& what) {
        // At 50 errors later ones are dropped; ok still ends false because the list is not empty.
        if (r_.errors.size() >= 50)
            return;  // enough to fix a file; keeps the report bounded
        std::string line;
        if (n != nullptr && n->source().begin.line != 0) {
            line = "line " + std::to_string(n->source().begin.line) + ": ";
        }
        r_.errors.push_back(line + what);
    }

    /// Every key of @p t must be one of @p known.
    void only(const toml::table& t, std::initializer_list<std::string_view> known,
              const std::string& where) {
        // Checks only the direct keys of t, not nested tables; the unknown key is cut to 40
        // characters in the message so a long key cannot swell the report.
        for (auto&& [k, v] : t) {
            bool ok = false;
            for (std::string_view name : known)
                ok = ok || k.str() == name;
            if (!ok)
                error(&v, "unknown key \"" + std::string(k.str()).substr(0, 40) + "\" in " + where);
        }
    }

    // A missing key leaves out untouched and reports nothing; a non-boolean value reports and also
    // leaves out untouched.
    void boolean(const toml::table& t, std::string_view key, bool& out) {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return;
        if (const auto* b = n->as_boolean()) {
            out = b->get();
        } else {
            error(n, std::string(key) + " must be true or false");
        }
    }

    // Bounds are inclusive and the result is true only when out was written: missing gives false
    // with no error, a wrong type or a value outside [lo, hi] gives false with an error, e.g. 300
    // against 0..255.
    bool integer(const toml::table& t, std::string_view key, std::int64_t lo, std::int64_t hi,
                 std::int64_t& out) {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return false;
        const auto* i = n->as_integer();
        if (i == nullptr || i->get() < lo || i->get() > hi) {
            error(n, std::string(key) + " must be a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi));
            return false;
        }
        out = i->get();
        return true;
    }

    // Narrows with a plain cast after the range check, so the caller's lo and hi must fit T, as
    // 0..0xFFFFFFFF does for a 32-bit field.
    template <typename T>
    void integer_into(const toml::table& t, std::string_view key, std::int64_t lo, std::int64_t hi,
                      T& out) {
        std::int64_t v = 0;
        if (integer(t, key, lo, hi, v))
            out = static_cast<T>(v);
    }

    // Accepts a float or an integer (converted to double) and rejects NaN and infinities;
    // std::to_string prints the bounds with six decimals, e.g. "from 0.000000 to 1.000000".
    bool number(const toml::table& t, std::string_view key, double lo, double hi, double& out) {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return false;
        std::optional<double> v;
        if (const auto* f = n->as_floating_point())
            v = f->get();
        if (const auto* i = n->as_integer())
            v = static_cast<double>(i->get());
        if (!v || !std::isfinite(*v) || *v < lo || *v > hi) {
            error(n, std::string(key) + " must be a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi));
            return false;
        }
        out = *v;
        return true;
    }

    // The limit is on the string's size in bytes; a longer text is reported and out keeps its old
    // value.
    bool text(const toml::table& t, std::string_view key, std::size_t max, std::string& out) {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return false;
        const auto* s = n->as_string();
        if (s == nullptr) {
            error(n, std::string(key) + " must be a text");
            return false;
        }
        if (s->get().size() > max) {
            error(n, std::string(key) + " longer than " + std::to_string(max) + " characters");
            return false;
        }
        out = s->get();
        return true;
    }

    // An integer is taken as the packed word itself, up to 0xFFFFFF; a text goes through
    // parse_version_word, and because of the short-circuit a text rejected by text() gets only
    // that one error.
    void version(const toml::table& t, std::string_view key, std::uint32_t& out) {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return;
        if (n->is_integer()) {
            integer_into(t, key, 0, 0xFFFFFF, out);
            return;
        }
        std::string s;
        if (text(t, key, 16, s) && !parse_version_word(s, out)) {
            error(n, std::string(key) + " must look like \"3.02.16\"");
        }
    }

    // A bridge is named either by its position in the [[bridge]] list or by its serial; any other
    // type falls into text() and is reported there. The index is checked again against the real
    // bridge count in check_ref.
    void bridge_ref(const toml::table& t, BridgeRef& out) {
        const toml::node* n = t.get("bridge");
        if (n == nullptr)
            return;
        if (n->is_integer()) {
            std::int64_t i = 0;
            if (integer(t, "bridge", 0, kMaxBenchBridges - 1, i)) {
                out.index = static_cast<std::size_t>(i);
            }
            return;
        }
        std::string s;
        if (text(t, "bridge", kMaxSerial, s))
            out.serial = s;
    }

    // The count is checked before any element is read, so an over-long array is rejected whole; a
    // returned array holds only tables, which lets callers dereference as_table() directly.
    const toml::array* array_of_tables(const toml::table& root, std::string_view key,
                                       std::size_t max) {
        const toml::node* n = root.get(key);
        if (n == nullptr)
            return nullptr;
        const auto* a = n->as_array();
        if (a == nullptr || !a->is_array_of_tables()) {
            error(n, "\"" + std::string(key) + "\" must be written [[" + std::string(key) + "]]");
            return nullptr;
        }
        if (a->size() > max) {
            error(n, "more than " + std::to_string(max) + " [[" + std::string(key) + "]]");
            return nullptr;
        }
        return a;
    }

  private:
    LoadResult& r_;
};

// Engine keys land in o.engine; chip_buffers and usb_delay have no key here, so the file leaves
// them at their defaults.
void read_options(Reader& rd, const toml::table& t, BenchOptions& o) {
    rd.only(t,
            {"latency_hold", "library_version", "driver_version", "undriven_high", "bitmode_reset",
             "channel_suffix_on_description", "live_pattern_select", "reject_read_with_write_edge",
             "do_returns_after_write", "receiver_sees_new_level", "switch_latch_needs_whole_bytes"},
            "[options]");
    rd.boolean(t, "reject_read_with_write_edge", o.engine.reject_read_with_write_edge);
    rd.boolean(t, "do_returns_after_write", o.engine.do_returns_after_write);
    rd.boolean(t, "receiver_sees_new_level", o.engine.receiver_sees_new_level);
    rd.boolean(t, "switch_latch_needs_whole_bytes", o.switch_latch_needs_whole_bytes);
    rd.boolean(t, "latency_hold", o.latency_hold);
    rd.version(t, "library_version", o.library_version);
    rd.version(t, "driver_version", o.driver_version);
    rd.boolean(t, "undriven_high", o.undriven_high);
    std::string reset;
    // An unknown bitmode_reset name is reported and the previous mode stays.
    if (rd.text(t, "bitmode_reset", 16, reset)) {
        if (reset == "uart") {
            o.bitmode_reset = BitModeReset::UartPins;
        } else if (reset == "keep") {
            o.bitmode_reset = BitModeReset::KeepPins;
        } else if (reset == "release") {
            o.bitmode_reset = BitModeReset::ReleasePins;
        } else {
            rd.error(t.get("bitmode_reset"),
                     "bitmode_reset must be \"uart\", \"keep\" or \"release\"");
        }
    }
    rd.boolean(t, "channel_suffix_on_description", o.channel_suffix_on_description);
    rd.boolean(t, "live_pattern_select", o.live_pattern_select);
}

/// [usb_delay]: how late the D2XX door's answers reach the driver's queue. Microseconds for
/// the parts every answer has, milliseconds for the late ones.
void read_usb_delay(Reader& rd, const toml::table& t, TransferDelayRule& d) {
    // fixed and random are whole microseconds up to one second; `us` can serve both keys because
    // integer() writes it only on success and each value is used at once.
    rd.only(t, {"fixed_us", "random_us", "late_ms", "late_chance", "seed"}, "[usb_delay]");
    std::int64_t us = 0;
    if (rd.integer(t, "fixed_us", 0, 1'000'000, us))
        d.fixed = std::chrono::microseconds(us);
    if (rd.integer(t, "random_us", 0, 1'000'000, us))
        d.random = std::chrono::microseconds(us);
    double ms = 0;
    // late_ms may be fractional: 2.5 becomes seconds_to_duration(0.0025).
    if (rd.number(t, "late_ms", 0, 1000, ms))
        d.late = seconds_to_duration(ms / 1000.0);
    rd.number(t, "late_chance", 0, 1, d.late_chance);
    rd.integer_into(t, "seed", 0, std::numeric_limits<std::int64_t>::max(), d.seed);
}

void read_bridge(Reader& rd, const toml::table& t, BridgeSpec& b) {
    rd.only(t,
            {"description", "serial", "type", "location", "board", "switch_supply", "plugged",
             "open_elsewhere", "no_access", "handle_field"},
            "[[bridge]]");
    // Up to kMaxDescription bytes, leaving the NUL its room in the 64-byte field.
    rd.text(t, "description", kMaxDescription, b.description);
    std::string type;
    // Type is read before the serial because the serial limit depends on it; the "FT" prefix is
    // optional.
    if (rd.text(t, "type", 16, type)) {
        if (type == "FT232H" || type == "232H") {
            b.type = FT_DEVICE_232H;
        } else if (type == "FT2232H" || type == "2232H") {
            b.type = FT_DEVICE_2232H;
        } else {
            rd.error(t.get("type"), "type must be \"FT232H\" or \"FT2232H\"");
        }
    }
    // The serial field holds 16 bytes; an FT2232H adds its channel letter.
    const std::size_t serial_room = b.type == FT_DEVICE_2232H ? kMaxSerial - 1 : kMaxSerial;
    // With type FT2232H a 16-character serial fails as longer than 15 and b.serial keeps the
    // default.
    rd.text(t, "serial", serial_room, b.serial);
    rd.integer_into(t, "location", 0, 0xFFFFFFFF, b.location);
    rd.boolean(t, "board", b.board);
    rd.boolean(t, "switch_supply", b.switch_supply);
    rd.boolean(t, "plugged", b.plugged);
    rd.boolean(t, "open_elsewhere", b.open_elsewhere);
    rd.boolean(t, "no_access", b.no_access);
    std::int64_t h = 0;
    // Bounds come from FT_HANDLE's own limits; without a valid key handle_field stays
    // std::nullopt.
    if (rd.integer(t, "handle_field", std::numeric_limits<FT_HANDLE>::min(),
                   std::numeric_limits<FT_HANDLE>::max(), h)) {
        b.handle_field = static_cast<FT_HANDLE>(h);
    }
}

// Scans status codes from 0 up to FT_DEVICE_LIST_NOT_READY comparing each with FT_StatusName;
// names of codes outside that span are never found.
bool status_from_name(std::string_view name, FT_STATUS& out) {
    for (FT_STATUS s = 0; s <= FT_DEVICE_LIST_NOT_READY; ++s) {
        if (name == FT_StatusName(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

// op is the one required key; the rest refine a FaultRule that starts from its defaults.
void read_fault(Reader& rd, const toml::table& t, FaultDescription& f) {
    rd.only(t,
            {"op", "bridge", "kind", "status", "after", "times", "always", "probability", "seed",
             "limit", "bytes", "opcode"},
            "[[fault]]");
    FaultRule& r = f.rule;
    if (!rd.text(t, "op", 40, r.op))
        rd.error(&t, "[[fault]] needs op (\"FT_Write\", or \"*\")");
    std::string kind;
    if (rd.text(t, "kind", 20, kind) && !fault_kind_from_name(kind, r.kind)) {
        rd.error(t.get("kind"), "unknown fault kind \"" + kind + "\"");
    }
    // A text status is looked up by name; any other value goes to integer_into, which reports a
    // wrong type or range.
    if (const toml::node* n = t.get("status"); n != nullptr && n->is_string()) {
        std::string name;
        if (rd.text(t, "status", 40, name) && !status_from_name(name, r.status)) {
            rd.error(n, "unknown status \"" + name + "\"");
        }
    } else {
        rd.integer_into(t, "status", 0, 0xFFFF, r.status);
    }
    rd.bridge_ref(t, f.bridge);
    rd.integer_into(t, "after", 0, 0xFFFFFFFF, r.after);
    rd.integer_into(t, "times", 0, 0xFFFFFFFF, r.times);
    bool always = false;
    rd.boolean(t, "always", always);
    // times = 0 is how the rule records always, and it is set after times is read, so it overrides
    // an explicit times.
    if (always)
        r.times = 0;
    rd.number(t, "probability", 0.0, 1.0, r.probability);
    rd.integer_into(t, "seed", 0, std::numeric_limits<std::int64_t>::max(), r.seed);
    rd.integer_into(t, "limit", 0, 0xFFFFFFFF, r.limit);
    rd.integer_into(t, "opcode", 0, 255, r.opcode);
    // Elements are checked one by one and reading stops at the first bad one; the bytes pushed
    // before it do not survive, because any error empties the description.
    if (const toml::node* n = t.get("bytes")) {
        const auto* a = n->as_array();
        if (a == nullptr || a->size() > kMaxStrayBytes) {
            rd.error(n, "bytes must be a list of at most " + std::to_string(kMaxStrayBytes) +
                            " numbers 0-255");
        } else {
            for (const toml::node& e : *a) {
                const auto* i = e.as_integer();
                if (i == nullptr || i->get() < 0 || i->get() > 255) {
                    rd.error(&e, "bytes must hold numbers 0-255");
                    break;
                }
                r.bytes.push_back(static_cast<std::uint8_t>(i->get()));
            }
        }
    }
}

// An event needs at, action and bridge; the at check asks t.get so that a present but bad value,
// already reported by number(), is not reported a second time.
void read_event(Reader& rd, const toml::table& t, EventDescription& e) {
    rd.only(t, {"at", "action", "bridge"}, "[[event]]");
    if (!rd.number(t, "at", 0.0, 1e6, e.at_seconds)) {
        if (t.get("at") == nullptr)
            rd.error(&t, "[[event]] needs at (seconds)");
    }
    std::string action;
    if (!rd.text(t, "action", 10, action)) {
        rd.error(&t, "[[event]] needs action");
    } else if (action == "plug") {
        e.action = PlugAction::Plug;
    } else if (action == "unplug") {
        e.action = PlugAction::Unplug;
    } else if (action == "replug") {
        e.action = PlugAction::Replug;
    } else if (action == "switch_off") {
        e.action = PlugAction::SwitchOff;
    } else if (action == "switch_on") {
        e.action = PlugAction::SwitchOn;
    } else {
        rd.error(t.get("action"), "action must be plug, unplug, replug, switch_off or switch_on");
    }
    rd.bridge_ref(t, e.bridge);
    // Neither form of reference was accepted, either because the key is missing or because its
    // value failed its check.
    if (!e.bridge.index && !e.bridge.serial)
        rd.error(&t, "[[event]] needs bridge");
}

// Runs after all bridges are read, so a reference may name a bridge listed later in the file; an
// index must be below the number of bridges actually listed, a serial must equal one of theirs,
// and these errors carry no line.
void check_ref(Reader& rd, const BenchDescription& d, const BridgeRef& ref,
               const std::string& where) {
    if (ref.index && *ref.index >= d.bridges.size()) {
        rd.error(nullptr, where + ": no bridge number " + std::to_string(*ref.index));
    }
    if (ref.serial) {
        bool found = false;
        for (const BridgeSpec& b : d.bridges)
            found = found || b.serial == *ref.serial;
        if (!found)
            rd.error(nullptr, where + ": no bridge with serial \"" + *ref.serial + "\"");
    }
}

}  // namespace

// Three dot-separated parts of one or two hex digits, each one byte, packed high to low: "3.02.16"
// gives 0x03, 0x02, 0x16, so 0x030216; out is written only on success.
bool parse_version_word(std::string_view text, std::uint32_t& out) {
    std::uint32_t word = 0;
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        // With no further dot, find returns npos and the clamp makes the last part run to the end
        // of the text.
        const std::size_t dot = std::min(text.find('.', pos), text.size());
        const std::string_view part = text.substr(pos, dot - pos);
        // Rejects an empty part ("3..16"), a part of three digits ("3.002.16") and a fourth part
        // before it is used.
        if (part.empty() || part.size() > 2 || ++parts > 3)
            return false;
        std::uint32_t v = 0;
        for (char c : part) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            v = v * 16 + static_cast<std::uint32_t>(digit);
        }
        // Three parts of at most one byte each keep the word within 24 bits, the same limit as the
        // integer form.
        word = (word << 8) | v;
        if (dot == text.size())
            break;
        pos = dot + 1;
    }
    // Fewer than three parts, e.g. "3.02", fail here with out untouched.
    if (parts != 3)
        return false;
    out = word;
    return true;
}

LoadResult parse_bench_text(std::string_view text, BenchDescription& out) {
    LoadResult r;
    // Cleared first, so no earlier description survives a failed call.
    out = BenchDescription{};
    Reader rd(r);
    toml::table root;
    try {
        root = toml_input::parse(text);
    } catch (const toml::parse_error& e) {
        r.errors.push_back("line " + std::to_string(e.source().begin.line) + ": " +
                           std::string(e.description()).substr(0, 200));
        return r;
    }
    rd.only(root, {"options", "usb_delay", "bridge", "fault", "event"}, "the bench file");
    if (const toml::node* n = root.get("options")) {
        if (const auto* t = n->as_table()) {
            read_options(rd, *t, out.options);
        } else {
            rd.error(n, "options must be a table [options]");
        }
    }
    if (const toml::node* n = root.get("usb_delay")) {
        if (const auto* t = n->as_table()) {
            // Only the usb_delay member of out.options is touched, so it does not matter that
            // [options] was read first.
            read_usb_delay(rd, *t, out.options.usb_delay);
        } else {
            rd.error(n, "usb_delay must be a table [usb_delay]");
        }
    }
    if (const auto* a = rd.array_of_tables(root, "bridge", kMaxBenchBridges)) {
        for (const toml::node& n : *a)
            read_bridge(rd, *n.as_table(), out.bridges.emplace_back());
    }
    if (const auto* a = rd.array_of_tables(root, "fault", kMaxBenchFaults)) {
        for (const toml::node& n : *a)
            read_fault(rd, *n.as_table(), out.faults.emplace_back());
    }
    if (const auto* a = rd.array_of_tables(root, "event", kMaxBenchEvents)) {
        for (const toml::node& n : *a)
            read_event(rd, *n.as_table(), out.events.emplace_back());
    }
    for (const FaultDescription& f : out.faults)
        check_ref(rd, out, f.bridge, "[[fault]]");
    for (const EventDescription& e : out.events)
        check_ref(rd, out, e.bridge, "[[event]]");
    // ok only with no error at all; any error resets out, so callers never see a half-read bench.
    r.ok = r.errors.empty();
    if (!r.ok)
        out = BenchDescription{};
    return r;
}

}  // namespace veld::sim
