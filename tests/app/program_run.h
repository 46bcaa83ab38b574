// The program as a player runs it, for the end-to-end tests: the built kelvarro started in a fresh
// home folder (an "@config" fixture in it) on the builder's data, its standard output and error kept
// in files, its log read back; ended as a player ends it, by SIGTERM or by the window's close button
// (the window manager's delete request, sent through the X server the tests run under).
#pragma once
#include "tests/support/test_util.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) would otherwise break its headers.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// "@config" of the runs: a 1024 x 768 window.
inline const char *program_config_fixture()
{
    return "video_mode=Windowed\nxres=1024\nyres=768\nvolume=7.000000\n";
}

struct ProgramRun {
    std::string dir;  // the run's own folder: its working folder, XDG_DATA_HOME and output files
    std::string home; // dir + "/Kelvarro/"
    std::string data = test_data_dir(); // KV_HOME
    pid_t pid = -1;
    int status = -1;  // the exit status once it ended; 128 + signal for a signal
    std::vector<std::string> extra_env;
    bool stdout_pipe_closed = false; // standard output a pipe nobody reads, closed at once

    explicit ProgramRun(const char *tag)
    {
        dir = test_make_temp_dir(tag);
        home = dir + "/Kelvarro/";
        mkdir(home.c_str(), 0755);
        test_write_text(home + "config", program_config_fixture());
    }
    ~ProgramRun()
    {
        if (x_display)
            XCloseDisplay(x_display);
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    static std::string program() { return std::string(getenv("KV_BUILD_DIR")) + "/game/kelvarro"; }

    bool start(std::vector<std::string> args)
    {
        args.insert(args.begin(), program());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> env = {"KV_HOME=" + data, "XDG_DATA_HOME=" + dir,
                                        "WEXL_OPTIONS=[messagebox:no]", "SDL_AUDIODRIVER=dummy"};
        // The display and the path come from the test's environment unless the run sets its own.
        for (const char *keep : {"DISPLAY", "XAUTHORITY", "PATH", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER"}) {
            bool own = false;
            for (const std::string &e : extra_env)
                own = own || e.compare(0, strlen(keep) + 1, std::string(keep) + "=") == 0;
            if (getenv(keep) && !own)
                env.push_back(std::string(keep) + "=" + getenv(keep));
        }
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int ends[2] = {-1, -1};
        if (stdout_pipe_closed && pipe(ends) == 0) {
            posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
            posix_spawn_file_actions_addclose(&actions, ends[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, (dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The working folder: relative names of the command line ("--record-audio a.raw") land here.
        std::string old = getcwd_string();
        if (chdir(dir.c_str()) != 0)
            return false;
        int r = posix_spawn(&pid, program().c_str(), &actions, nullptr, argv.data(), envp.data());
        if (chdir(old.c_str()) != 0)
            return false;
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
        return r == 0;
    }
    static std::string getcwd_string()
    {
        char buffer[4096];
        return getcwd(buffer, sizeof buffer) ? buffer : ".";
    }
    std::string file(const std::string &name) const
    {
        std::string text;
        test_read_file(name[0] == '/' ? name : dir + "/" + name, &text);
        return text;
    }
    std::string log() const { return file(home + "lastlog.txt"); }
    // The log as far as the program has handed it on: once a race has started, lines are held back
    // until the buffer fills or the log closes, so most checks read it after the end.
    bool log_has(const std::string &text) const { return log().find(text) != std::string::npos; }
    // Waits until the program's window is on the screen (false when the program ended first).
    bool wait_for_window(int timeout_ms)
    {
        return test_wait_until([&] { return has_window() || ended(); }, timeout_ms) && !ended();
    }
    bool ended()
    {
        if (status >= 0)
            return true;
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) != pid)
            return false;
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return true;
    }
    // Waits for the end; the exit status, or -1 when it did not end in time.
    int wait_end(int timeout_ms)
    {
        test_wait_until([&] { return ended(); }, timeout_ms);
        return status;
    }
    void terminate() { kill(pid, SIGTERM); }
    // 1 when the program's window is on the screen.
    bool has_window()
    {
        Display *d = display();
        return d && find_window(d, DefaultRootWindow(d)) != 0;
    }
    // Waits until the file (in the run's folder) holds at least bytes (false when the program ended
    // first): "--record-audio" grows by one tick's samples a race tick, so it tells how far the race ran.
    bool wait_for_bytes(const std::string &name, size_t bytes, int timeout_ms)
    {
        auto size = [&] {
            struct stat st;
            return stat((dir + "/" + name).c_str(), &st) == 0 ? (size_t)st.st_size : 0;
        };
        return test_wait_until([&] { return size() >= bytes || ended(); }, timeout_ms) && size() >= bytes;
    }
    // The window manager's delete request to the program's window: what the close button sends.
    bool close_window()
    {
        Display *d = display();
        Window w = d ? find_window(d, DefaultRootWindow(d)) : 0;
        if (!w)
            return false;
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
        return true;
    }

  private:
    Display *x_display = nullptr;
    // One connection to the X server for the run.
    Display *display()
    {
        if (!x_display) {
            // A window may go between listing the tree and asking about it (the program's own
            // windows come and go at start-up): such a request fails and the walk goes on, where
            // Xlib's default handler would end the test.
            XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
            x_display = XOpenDisplay(nullptr);
        }
        return x_display;
    }
    // The window whose _NET_WM_PID is this run's process.
    Window find_window(Display *d, Window w)
    {
        Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
        if (pid_atom != 0) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data) == 0 && data) {
                bool mine = count == 1 && *(unsigned long *)data == (unsigned long)pid;
                XFree(data);
                if (mine)
                    return w;
            }
        }
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; i++)
                found = find_window(d, children[i]);
            if (children)
                XFree(children);
        }
        return found;
    }
};
