#!/usr/bin/env python3
"""Writes the water-spray driver's help pages and their pictures into resources/waterspray/.

One page per tag, named "WaterSpray" + the tag's suffix without dots (.Act.Position has
WaterSprayActPosition.html), each with a small PNG of its own, and the resource file that
compiles them in under "/waterspray/". Run it once after changing a text; the output is
committed, the build does not run it.
"""
import html
import os
import struct
import sys
import zlib

# suffix: (group, shape, text). The group picks the picture's colour and the section.
TAGS = {
    ".Setup.ActuatorSystem": ("setup", "int", "The actuator system type of the instance. A water-spray beam is type 27 "
        "(EtherCAT EK9000 water spray); every start writes 27, whatever was stored, so that forms and the CD control "
        "know which driver serves the beam."),
    ".Setup.NbrZones": ("setup", "int, 1 to 1000, default 8", "The number of cross-direction zones of the beam, one "
        "proportional water valve each. It sizes every per-zone tag and decides how many PWM and zone pressure "
        "modules the coupler must carry. Read at start: a changed value takes effect when the instance is loaded "
        "again."),
    ".Setup.ZoneGroupSize": ("setup", "int, 1 to 32, default 8", "How many zones share one group of PWM output "
        "modules and zone pressure input modules on the EtherCAT bus. The driver derives the number of zone groups "
        "from it and the zone count. Read at start."),
    ".Setup.NbrDIModules": ("setup", "int, 0 to 2, default 1", "The number of Beckhoff EL1008 digital input modules "
        "on the coupler. Their first word carries the interlock inputs (see .Setup.InterlockEnableMask). Read at "
        "start; it sizes .EtherCat.DigitalInputs."),
    ".Setup.NbrDIChannels": ("setup", "int, 1 to 8, default 8", "The channels of each digital input module. Read at "
        "start."),
    ".Setup.NbrDOModules": ("setup", "int, 0 to 2, default 0", "The number of Beckhoff EL2008 digital output "
        "modules on the coupler. Read at start; it sizes .EtherCat.DigitalOutputs."),
    ".Setup.NbrDOChannels": ("setup", "int, 1 to 8, default 8", "The channels of each digital output module. Read "
        "at start."),
    ".Setup.NbrAIModules": ("setup", "int, 0 to 2, default 0", "The number of general analog input modules, which "
        "measure the feeding pressure, the counter pressure and flows. They come before the zone pressure modules "
        "in .EtherCat.AnalogInputs. Read at start."),
    ".Setup.NbrAIChannels": ("setup", "int, 1 to 8, default 8", "The channels of each general analog input module. "
        "Read at start."),
    ".Setup.NbrAOModules": ("setup", "int, 0 to 2, default 0", "The number of Beckhoff EL4022 analog output "
        "modules. Read at start; it sizes .EtherCat.AnalogOutputs."),
    ".Setup.NbrAOChannels": ("setup", "int, 1 to 8, default 2", "The channels of each analog output module. Read at "
        "start."),
    ".Setup.NbrPWMChannels": ("setup", "int, 1 to 8, default 2", "The PWM output channels of each Beckhoff EL2502 "
        "module; each channel drives one zone valve. The number of PWM modules follows from it and the zone count. "
        "Read at start."),
    ".Setup.NbrZoneAIChannels": ("setup", "int, 1 to 8, default 8", "The channels of each Beckhoff EL3058 zone "
        "pressure module; each channel reads the pressure after one zone valve. Read at start."),
    ".Link.Settings": ("link", "text", "The address of the EK9000 coupler's Modbus TCP slave, \"host:port\". The "
        "driver connects to it at start and reconnects to it whenever the link drops. Read at start."),
    ".Link.PollCycle": ("link", "int, ms, default 200", "How often the driver reads the coupler's inputs, computes "
        "the valve outputs and writes them. A value out of range is replaced by the default."),
    ".Link.Timeout": ("link", "int, ms, default 30000", "How long a link may stay without a good exchange before the "
        "driver drops it and connects anew; also the period of the reconnect attempts."),
    ".Setup.Items": ("setup", "text per tag", "The full names of the instance's set-up tags, in the order they were "
        "created. Forms and tools read it to find the instance's settings; the driver writes it once at start."),
    ".Link.Connected": ("link", "int", "The link status of the EtherCAT EK9000 coupler: bit 0 is set while the "
        "Modbus link is up. In simulation mode it shows 1."),
    ".Link.HeartBeat": ("link", "int", "Counts the completed poll cycles of the link and wraps around; a value "
        "that stands still means the driver no longer exchanges data with the coupler."),
    ".Setup.AddressTable": ("setup", "int, 4 columns per zone", "Which module and channel serve each zone: the PWM "
        "output that drives its valve and the analog input that reads its pressure. Writing it re-routes zones "
        "without rewiring the beam."),
    ".Setup.SimulationMode": ("setup", "bool, default false", "With simulation on, the driver does not talk to the "
        "coupler: the zone pressures follow the setpoints, so that forms and the CD control can be tried without a "
        "beam."),
    ".Setup.PositionSlope": ("setup", "double, default 98.301", "Scales a position in percent into the raw PWM "
        "output value: raw = position x slope + offset."),
    ".Setup.PositionOffset": ("setup", "double, default 13106.8", "The offset of the position scaling: the raw output "
        "value of a position of 0 %."),
    ".Setup.PositionMinimum": ("setup", "double, %, default 0.0", "The lowest position a zone is driven to; setpoints "
        "below it are limited to it, and a retracted beam is held there."),
    ".Setup.PositionMaximum": ("setup", "double, %, default 100.0", "The highest position a zone is driven to; "
        "setpoints above it are limited to it."),
    ".Setup.PositionDeadBand": ("setup", "double, %, default 0.2", "The flow control leaves a zone's output alone "
        "while its position feedback lies within this band around the setpoint."),
    ".Setup.PositionDeltaMax": ("setup", "double, %, default 10.0", "How far the flow control may move a zone's "
        "output away from its setpoint to reach the wanted flow."),
    ".Setup.InterlockEnableMask": ("setup", "unsigned int, default 0x01", "Which bits of the first digital input word "
        "are interlocks. While an enabled interlock is active the beam counts as retracted and the valves are held "
        "at the minimum position."),
    ".Setup.InterlockPolarityMask": ("setup", "unsigned int, default 0x00", "Which interlock inputs are active when "
        "low instead of high."),
    ".Setup.PressureSlope": ("setup", "double, default 3276.7", "Scales a pressure in bar into the raw analog input "
        "value: raw = pressure x slope + offset; the driver uses it the other way round on the zone pressures."),
    ".Setup.PressureOffset": ("setup", "double, default 0.0", "The offset of the pressure scaling."),
    ".Setup.PressureMinimum": ("setup", "double, bar, default 0.0", "The lowest pressure the sensors report; lower "
        "readings are limited to it."),
    ".Setup.PressureMaximum": ("setup", "double, bar, default 10.0", "The highest pressure the sensors report; higher "
        "readings are limited to it."),
    ".Setup.UsablePercentage": ("setup", "double, %, default 75", "The share of the difference between feeding and "
        "counter pressure that the zones can use. It gives .Act.UsablePressure and with it the maximum flow."),
    ".Setup.WaterFlowSlope": ("setup", "double, default 327.67", "Scales a water flow into the raw value of a flow "
        "input: raw = flow x slope + offset."),
    ".Setup.WaterFlowOffset": ("setup", "double, default 0.0", "The offset of the water flow scaling."),
    ".Setup.Conversion.Coefficients": ("setup", "double, 3 values", "The coefficients A, B and C of the curve that "
        "turns a zone pressure into a flow. Shown for reference; the driver holds them."),
    ".Setup.Conversion.Table": ("setup", "double, pressure and flow pairs", "Pressure to flow pairs measured on the "
        "beam. When filled, the driver converts zone pressures into flows through this table instead of the "
        "coefficients."),
    ".Setup.FlowControlGain": ("setup", "double, default 0.3", "The gain of the flow control that corrects each "
        "zone's output until its calculated flow matches the setpoint; 0 switches the flow control off."),
    ".Mode.ActuatorDisable": ("mode", "bool per zone", "A disabled zone is no longer driven: its output stays where it "
        "is and its status shows it disabled. Operators use it for a zone whose valve or sensor is broken."),
    ".Set.Position": ("set", "double per zone, %", "The position setpoint of each zone, written by the CD control. "
        "The driver limits it to the position range and turns it into the zone's valve output."),
    ".Set.Command": ("set", "int per zone", "A command to a single zone (such as reading its position); the driver "
        "carries it out at the next poll and sets the element back."),
    ".EtherCat.ModuleList": ("ethercat", "int, 4 columns per module", "The modules the coupler is expected to carry: "
        "part number, class, input words and output words. The driver checks the bus configuration it reads "
        "against it."),
    ".EtherCat.ModuleNames": ("ethercat", "text per module", "The names of the modules of .EtherCat.ModuleList, for "
        "the forms."),
    ".EtherCat.BusConfig.Ref": ("ethercat", "int, 2 columns per bus terminal", "The reference bus configuration: the "
        "terminal type expected at each position and whether it is checked."),
    ".Act.Position": ("act", "double per zone, %", "The position feedback of each zone, computed from its measured "
        "pressure. The CD control reads it as the actuator feedback."),
    ".Act.Pressure": ("act", "double per zone, bar", "The pressure measured after each zone valve."),
    ".Act.CalculatedFlow": ("act", "double per zone, ml/min", "The water flow of each zone, converted from its "
        "pressure through the conversion table or coefficients."),
    ".Act.Status": ("act", "int per zone", "The status of each zone: running and in range, disabled, or not "
        "responding while the link is down."),
    ".Act.StatusBits": ("act", "int per zone", "The status bits of each zone, such as disabled, out of range or "
        "failed."),
    ".EtherCat.BusConfig.Act": ("ethercat", "int, 6 columns per bus terminal", "The bus configuration read from the "
        "coupler: type, class, input address, input words, output address and output words of each terminal."),
    ".EtherCat.DigitalInputs": ("ethercat", "unsigned int per word", "The process image of the EL1008 digital "
        "inputs as read at the last poll; the first word carries the interlocks."),
    ".EtherCat.DigitalOutputs": ("ethercat", "unsigned int per word", "The process image of the EL2008 digital "
        "outputs. Writing it sets the outputs at the next poll."),
    ".EtherCat.PWMOutputs": ("ethercat", "unsigned int per channel", "The raw PWM output values written to the EL2502 "
        "channels, one per zone valve."),
    ".EtherCat.AnalogInputs": ("ethercat", "unsigned int per channel", "The raw values and status words of the analog "
        "inputs: the general inputs first, then the zone pressures."),
    ".EtherCat.AnalogOutputs": ("ethercat", "unsigned int per channel", "The raw values of the EL4022 analog outputs. "
        "Writing it sets the outputs at the next poll."),
    ".Act.SystemRetracted": ("act", "int", "1 while the beam is retracted or an interlock is active: the zones are "
        "held at the minimum position; 0 while the beam is in operation."),
    ".Act.BeamOperational": ("act", "int", "1 while the beam is ready to spray."),
    ".Act.FeedingPressure": ("act", "double, bar, default 5.0", "The pressure of the water feeding line."),
    ".Act.UsablePressure": ("act", "double, bar", "The pressure the zones can use: the usable percentage of the "
        "difference between feeding and counter pressure."),
    ".Act.CounterPressure": ("act", "double, bar, default 1.0", "The air counter pressure of the beam."),
    ".Act.MaximumFlow": ("act", "double", "The theoretical maximum flow of a zone at the usable pressure."),
    ".Act.TotalWaterFlow": ("act", "double", "The total water flow of the feeding line."),
    ".Act.ZoneWaterFlow": ("act", "double", "The water flow of a single zone line."),
}

GROUPS = {
    "setup": ("Set-up", (0x2b, 0x57, 0x97)),
    "link": ("Link", (0x1e, 0x71, 0x45)),
    "mode": ("Mode", (0x9f, 0x00, 0xa7)),
    "set": ("Setpoint", (0xb9, 0x1d, 0x47)),
    "act": ("Actual data", (0xda, 0x53, 0x2c)),
    "ethercat": ("EtherCAT", (0x60, 0x3c, 0xba)),
}


def page_name(suffix):
    return "WaterSpray" + suffix.replace(".", "")


def png(width, height, colour, pattern):
    """A palette PNG: the group's colour with white bars after the tag's name."""
    rows = b""
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            bar = (x // 4) % len(pattern)
            lit = pattern[bar] and 4 <= y < height - 4 and x % 4 != 3
            row.append(1 if lit else 0)
        rows += bytes(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    palette = bytes(colour) + bytes((255, 255, 255))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def page(suffix, group, shape, text):
    name = page_name(suffix)
    title = GROUPS[group][0]
    return f"""<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Water spray: {html.escape(suffix)}</title></head>
<body>
<h1 id="{name}-top"><img src="{name}.png" alt=""> {html.escape(suffix)}</h1>
<p>Related: <a href="../jorv3.html">jorv home</a></p>
<p><b>{title} tag</b> of a water-spray instance, published as &lt;instance&gt;.WaterSpray{html.escape(suffix)};
{html.escape(shape)}.</p>
<p>{html.escape(text)}</p>
</body>
</html>
"""


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "waterspray")
    os.makedirs(out, exist_ok=True)
    files = []
    for suffix, (group, shape, text) in TAGS.items():
        name = page_name(suffix)
        pattern = [(ord(c) >> 1) & 1 for c in suffix.replace(".", "")][:12]
        with open(os.path.join(out, name + ".html"), "w", encoding="utf-8") as f:
            f.write(page(suffix, group, shape, text))
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(48, 24, GROUPS[group][1], pattern))
        files += [name + ".html", name + ".png"]
    with open(os.path.join(out, "waterspray.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n <qresource prefix="/waterspray">\n')
        for name in files:
            f.write(f"  <file>{name}</file>\n")
        f.write(" </qresource>\n</RCC>\n")
    print(f"{len(TAGS)} pages in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
