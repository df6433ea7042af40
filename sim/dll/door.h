#pragma once
// The bench's bridge API under plain types, for the stand-in's exports: they speak the
// driver's binary interface, the bench speaks the program's, and no file sees both.

#include <cstdint>

namespace veld::sim::dll {

inline constexpr std::uint32_t kInvalidParameter = 6;  ///< FT_INVALID_PARAMETER
inline constexpr std::uint32_t kMaxNodes = 64;

struct Node {
    std::uint32_t flags, type, id, locId;
    char serial[16];
    char description[64];
    std::int32_t handle;
};

/// Loads the bench from the environment once (VELD_USBSIM_BENCH, VELD_USBSIM_TRACE,
/// VELD_USBSIM_LOG, as the libusb stand-in takes them); every call below does it first.
void start();
/// Closes the trace and the log.
void finish();

/// Records in the bench's last snapshot.
std::uint32_t snapshot_size();

std::uint32_t create_device_info_list(std::uint32_t* n);
std::uint32_t get_device_info_list(Node* nodes, std::uint32_t* n);
std::uint32_t open(int index, std::int32_t* handle);
std::uint32_t close(std::int32_t h);
std::uint32_t get_device_info(std::int32_t h, std::uint32_t* type, std::uint32_t* id, char* serial,
                              char* description);
std::uint32_t cycle_port(std::int32_t h);
std::uint32_t read(std::int32_t h, void* buffer, std::uint32_t n, std::uint32_t* got);
std::uint32_t write(std::int32_t h, const void* buffer, std::uint32_t n, std::uint32_t* put);
std::uint32_t get_queue_status(std::int32_t h, std::uint32_t* rx);
std::uint32_t get_status(std::int32_t h, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* ev);
std::uint32_t purge(std::int32_t h, std::uint32_t mask);
std::uint32_t reset_device(std::int32_t h);
std::uint32_t set_baud_rate(std::int32_t h, std::uint32_t baud);
std::uint32_t set_bit_mode(std::int32_t h, std::uint8_t mask, std::uint8_t mode);
std::uint32_t get_bit_mode(std::int32_t h, std::uint8_t* pins);
std::uint32_t set_usb_parameters(std::int32_t h, std::uint32_t in, std::uint32_t out);
std::uint32_t set_chars(std::int32_t h, std::uint8_t ev, std::uint8_t evOn, std::uint8_t err,
                        std::uint8_t errOn);
std::uint32_t set_timeouts(std::int32_t h, std::uint32_t readMs, std::uint32_t writeMs);
std::uint32_t set_latency_timer(std::int32_t h, std::uint8_t ms);
std::uint32_t set_flow_control(std::int32_t h, std::uint16_t flow, std::uint8_t xon,
                               std::uint8_t xoff);
std::uint32_t set_break_off(std::int32_t h);
std::uint32_t get_library_version(std::uint32_t* v);
std::uint32_t get_driver_version(std::int32_t h, std::uint32_t* v);

}  // namespace veld::sim::dll
