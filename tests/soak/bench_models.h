#pragma once
// The hardware the soak runs the program on, one model a run: the plain live board; a generator
// that stops (a flat line) at power-up and now and then, until a reset restarts it; a second
// board on the bench; a bridge that another program grabs as it comes back; and a bridge whose
// device node the user may not open (no udev rule) until the rule is installed and the board
// plugged in again.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/bench.h"

namespace veld::soak {

enum class Model { LiveBoard, FlatLine, SecondBoard, HeldElsewhere, NoAccess };

inline constexpr Model kModels[] = {Model::LiveBoard, Model::FlatLine, Model::SecondBoard,
                                    Model::HeldElsewhere, Model::NoAccess};

const char* model_name(Model model);
/// @return the model named @p name (as model_name gives it), or std::nullopt.
std::optional<Model> model_named(std::string_view name);

/// Readies the reset bench for @p model: SecondBoard adds a second board behind the first.
void set_up_bench(Model model);

/// The D2XX door's answers come as a busy PC's driver brings them: a few hundred microseconds
/// after the chip sends them, and now and then milliseconds late, longer than the program's
/// fixed waits (drawn from @p seed).
void busy_usb(std::uint64_t seed);

/// The bridges carrying a board, in enumeration order.
std::vector<sim::BridgeId> boards();

/// For HeldElsewhere and NoAccess: @p board is pulled and comes back refused to the program
/// (another program holds it, or its device node is closed to the user).
void come_back_refused(Model model, sim::BridgeId board);
/// Ends the refusal: the other program lets go; the udev rule is installed and the board plugged
/// in again.
void end_refusal(Model model, sim::BridgeId board);
/// @return true while @p board is refused to the program.
[[nodiscard]] bool refused(sim::BridgeId board);

}  // namespace veld::soak
