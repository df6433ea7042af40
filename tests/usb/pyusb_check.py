#!/usr/bin/env python3
"""An independent USB client on the virtual bus: PyUSB (Debian's python3-usb) loads
libusb-1.0 by name, which LD_LIBRARY_PATH turns into the stand-in. It enumerates the board's
bridge, reads its product string and makes two MPSSE round trips: 0x81 (read the low pins)
and an opcode the engine does not know (answered 0xFA and the opcode)."""

import sys
import time

import usb.backend.libusb1
import usb.core
import usb.util

FTDI_VENDOR = 0x0403
FT232H = 0x6014
BOARD = "VELD_5170-EV"
OUT_EP = 0x02
IN_EP = 0x81
# FTDI vendor requests (wIndex 1 = channel A).
SIO_RESET, SIO_SET_LATENCY, SIO_SET_BITMODE = 0x00, 0x09, 0x0B
TO_DEVICE = usb.util.CTRL_OUT | usb.util.CTRL_TYPE_VENDOR | usb.util.CTRL_RECIPIENT_DEVICE
MPSSE = 0x02
SEND_IMMEDIATE = 0x87


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_answer(dev, count):
    """Reads until count data bytes came, stripping the two status bytes of each packet."""
    data = bytearray()
    deadline = time.monotonic() + 2.0
    while len(data) < count and time.monotonic() < deadline:
        packet = bytes(dev.read(IN_EP, 512, timeout=100))
        if len(packet) < 2:
            fail("a bulk IN packet without its two status bytes: %r" % packet)
        data += packet[2:]
    return bytes(data)


def main():
    backend = usb.backend.libusb1.get_backend()
    if backend is None:
        fail("PyUSB found no libusb-1.0")
    devices = list(usb.core.find(find_all=True, idVendor=FTDI_VENDOR, backend=backend))
    if not devices:
        fail("no FTDI device on the bus")
    dev = devices[0]
    print("found %04x:%04x on bus %d address %d" % (dev.idVendor, dev.idProduct, dev.bus,
                                                    dev.address))
    if dev.idProduct != FT232H:
        fail("product id %04x, not the FT232H's" % dev.idProduct)
    product = usb.util.get_string(dev, dev.iProduct)
    print("product string: %s" % product)
    if product != BOARD:
        fail("product string %r, not %r" % (product, BOARD))

    dev.set_configuration()
    usb.util.claim_interface(dev, 0)
    dev.ctrl_transfer(TO_DEVICE, SIO_RESET, 0, 1)
    dev.ctrl_transfer(TO_DEVICE, SIO_SET_LATENCY, 2, 1)
    dev.ctrl_transfer(TO_DEVICE, SIO_SET_BITMODE, MPSSE << 8, 1)

    # Pins set to a known state first: ADBUS 0xF8 driven, then read back.
    dev.write(OUT_EP, bytes([0x80, 0xF8, 0xFB, 0x81, SEND_IMMEDIATE]))
    packet = bytes(dev.read(IN_EP, 512, timeout=1000))
    print("0x81 answered: %s" % packet.hex(" "))
    if len(packet) != 3:
        fail("0x81 should come back as the two status bytes and one data byte")
    if packet[2] & 0xFB != 0xF8:
        fail("ADBUS read back as %02x, driven 0xF8" % packet[2])

    dev.write(OUT_EP, bytes([0xAB, SEND_IMMEDIATE]))
    answer = read_answer(dev, 2)
    print("0xAB answered: %s" % answer.hex(" "))
    if answer != bytes([0xFA, 0xAB]):
        fail("a bad opcode should be answered FA AB")

    usb.util.release_interface(dev, 0)
    usb.util.dispose_resources(dev)
    print("PASS")


if __name__ == "__main__":
    main()
