#include "sim/usb/bridge_calls.h"

#include <libusb.h>

#include <optional>
#include <string_view>

namespace veld::sim::usb {

namespace {

std::optional<std::int64_t> value_of(const TrafficEntry& e, std::string_view name) {
    for (const auto& [key, v] : e.values) {
        if (key == name)
            return v;
    }
    return std::nullopt;
}

}  // namespace

const char* bridge_call_of_bulk(unsigned endpoint) {
    return (endpoint & LIBUSB_ENDPOINT_IN) != 0 ? "FT_Read" : "FT_Write";
}

const char* bridge_call_of(const ControlSetup& s) {
    if (!is_vendor_request(s))
        return nullptr;
    switch (s.request) {
        case request::kReset:
            if (s.value == kResetSio)
                return "FT_ResetDevice";
            return s.value == kFlushFromHost || s.value == kFlushToHost ? "FT_Purge" : nullptr;
        case request::kFlowControl:
            return "FT_SetFlowControl";
        case request::kBaudRate:
            return "FT_SetBaudRate";
        case request::kLineProperties:
            return "FT_SetBreakOff";
        case request::kEventChar:
        case request::kErrorChar:
            return "FT_SetChars";
        case request::kSetLatency:
            return "FT_SetLatencyTimer";
        case request::kSetBitMode:
            return "FT_SetBitMode";
        case request::kReadPins:
            return "FT_GetBitMode";
        default:
            return nullptr;
    }
}

const char* bridge_call_of(const TrafficEntry& e) {
    if (e.op == kUsbBulk || e.op == kUsbSubmit) {
        const auto endpoint = value_of(e, "endpoint");
        return endpoint ? bridge_call_of_bulk(static_cast<unsigned>(*endpoint)) : nullptr;
    }
    if (e.op == kUsbClaim)
        return kClaimCall;
    if (e.op == kUsbRelease)
        return kReleaseCall;
    if (e.op == kUsbReset)
        return kResetCall;
    if (e.op != kUsbControl)
        return nullptr;
    const auto type = value_of(e, "request_type");
    const auto request = value_of(e, "request");
    const auto value = value_of(e, "value");
    const auto index = value_of(e, "index");
    const auto length = value_of(e, "length");
    if (!type || !request || !value || !index || !length)
        return nullptr;
    return bridge_call_of(
        ControlSetup{static_cast<std::uint8_t>(*type), static_cast<std::uint8_t>(*request),
                     static_cast<std::uint16_t>(*value), static_cast<std::uint16_t>(*index),
                     static_cast<std::uint16_t>(*length)});
}

}  // namespace veld::sim::usb
