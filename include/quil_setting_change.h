/* Announcing a change of the system profile to the script runtime.
 *
 * Every script instance takes its locale conventions from the `intl` section
 * of the system profile: the INI file that the environment variable
 * QUIL_INTL_PROFILE names (its defaults apply when the variable is unset, the
 * file is missing or a key is absent). An instance reads the section when it
 * starts. After a host has rewritten the file, it calls
 * qlAnnounceSettingChange with the name of the changed section, or with null
 * when it does not say which: for "intl" (in any letter case) or null, every
 * instance that follows the profile reloads its date, time and currency
 * conventions; its month and day names are kept. An instance whose settings
 * the host supplied (instance property 16) is not changed.
 *
 * Call it on the thread that runs the scripts, while no script runs or from
 * one of the runtime's callbacks. */
#ifndef QUIL_SETTING_CHANGE_H
#define QUIL_SETTING_CHANGE_H

#include "quil_export.h"

QL_API void QL_STDCALL qlAnnounceSettingChange(const char* section);

#endif
