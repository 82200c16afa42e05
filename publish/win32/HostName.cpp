/*
 * Gives the computer's NetBIOS name, or an empty string on failure.
 */
#include "HostName.h"

#include <windows.h>

std::string HostName() {
  char Name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD Size = sizeof Name;
  if (!::GetComputerNameA(Name, &Size)) return {};
  return std::string(Name, Size);
}
