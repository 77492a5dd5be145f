// Command-line forms: none, one path, "-w PATH", "-d PATH", "--help", "--version".
#include "shell/command_line.h"

// Turns the arguments after the program name into a StartRequest, and holds the help and version
// texts. The number of arguments picks the form: one is an option or a path to hand off, two are a
// mode and a path, and any other number leaves the default request, kInterface with both strings
// empty. Errors are not reported here.
const char* const kUsageText =
    "usage: zintra [FILE | -d FILE.kwa | -w DESCRIPTOR | --help | --version]\n"
    "\n"
    "Plays .kwa animation files in a window showing the phone's screen.\n"
    "\n"
    "  zintra                 start and show the file list\n"
    "  zintra FILE            a .kwa file or a bare movie: play it; a download descriptor:\n"
    "                         import it; a running zintra is handed the file instead\n"
    "  zintra -d FILE.kwa     start and play the file\n"
    "  zintra -w DESCRIPTOR   start and import the download descriptor\n"
    "\n"
    "Keys in the player window:\n"
    "  arrows, Enter, 0-9     the phone's keys, passed to the movie (F3: backspace)\n"
    "  F1                     left soft key: the menu (Pause/Play, Stop, Mute, Set As\n"
    "                         WallPaper, Set As Ring Tone)\n"
    "  F2                     middle soft key: pause and play (after Stop: play from the start)\n"
    "  Escape                 right soft key: back, ends playing\n"
    "  Page Up, Page Down     music volume\n"
    "  Ctrl+plus, Ctrl+minus  a larger or smaller window (whole factors)\n"
    "  * and #                not keys of the movie: they go to the window, which ignores them\n"
    "\n"
    "Settings: $ZINTRA_SETTINGS, else $XDG_CONFIG_HOME/zintra/zintra.ini (~/.config by default;\n"
    "[window] scale, width, height: the screen in phone pixels; [phone] root: the folder that\n"
    "stands for the phone's storage, where wallpapers and ring tones are saved).\n";

const char* const kVersionText = "zintra 0.1\n";

StartRequest parseCommandLine(const QStringList& arguments) {
    StartRequest request;
    if (arguments.size() == 1) {
        const QString& a = arguments[0];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) request.kind = StartRequest::kHelp;
        else if (a == QLatin1String("--version")) request.kind = StartRequest::kVersion;
        else {
            // Any other single argument counts as a path, even one with a dash: "-d" alone becomes
            // a hand-off of the path "-d".
            request.kind = StartRequest::kHandOff;
            request.path = a;
        }
    } else if (arguments.size() == 2) {
        // The mode is copied unchecked and kind stays kInterface; KwaMainWidget answers a mode
        // other than "-d" or "-w" by showing the list.
        request.mode = arguments[0];
        request.path = arguments[1];
    }
    return request;
}
