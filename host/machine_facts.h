// Phone facts answered from this machine: local date and time, battery, screen and language.
#pragma once

#include <string>

#include "engine/core/host_services.h"

struct Settings;

struct BatteryFacts {
    bool present = false;   // a battery is listed
    int32_t level = 0;      // 0 to 100
    bool onMains = false;   // a mains or USB supply is online
};

// Reads power-supply folders (each with a "type" file: Battery, Mains, USB...) under folder.
BatteryFacts readBattery(const std::string& folder = "/sys/class/power_supply");

void localDateTime(HostDateTime& record);

// Fills the item of a selector that this machine can answer (battery items only when a
// battery is present; free and total memory in bytes, at most 2^31 - 1; the volume items when
// volumeLevel, the output's level from 0 to 10, is given); other items stay as the caller
// zeroed them. Answers 1.
int32_t machineSystemInfo(int32_t selector, SystemInfoRecord& record, const Settings& settings,
                          const BatteryFacts& battery, int32_t volumeLevel = -1);
