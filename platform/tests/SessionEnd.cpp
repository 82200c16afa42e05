// Windows only: the message Windows sends a top-level window when the user's session ends,
// handed to the application's native event filters as Qt's Windows platform does first with
// every message. Apart from the tests' other code, since the Windows headers declare names the
// class layer has too.
#include <windows.h>
#include <QAbstractEventDispatcher>
#include <QByteArray>

void SendSessionEnd(quintptr Window) {
  MSG Message{};
  Message.hwnd = reinterpret_cast<HWND>(Window);
  Message.message = WM_ENDSESSION;
  Message.wParam = TRUE;
  Message.lParam = ENDSESSION_LOGOFF;
  qintptr Result = 0;
  QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &Message, &Result);
}
