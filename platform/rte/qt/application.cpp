#include "platform/rte/qt/application.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rte/locate.h"

namespace veld::rte {
namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

/// State of the one start under way (the program starts one application).
struct StartWatch {
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
    std::string program;
};

StartWatch g_watch;

/// The reason Qt gave: what the platform plugin itself said ("could not connect to display
/// :1"), else the plugin loader's word, else the first line of its fatal message.
std::string reason(const QString& fatal) {
    const HeldMessage* loader = nullptr;
    for (const HeldMessage& m : g_watch.held) {
        if (m.category.rfind("qt.qpa", 0) != 0)
            continue;
        if (m.category != "qt.qpa.plugin")
            return m.text.trimmed().toStdString();
        if (loader == nullptr)
            loader = &m;
    }
    if (loader != nullptr)
        return loader->text.trimmed().toStdString();
    const QString first = fatal.section('\n', 0, 0).trimmed();
    return first.isEmpty() ? std::string("the window system did not start") : first.toStdString();
}

void on_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string why = reason(text);
        std::fprintf(stderr, "%s: cannot open a window: %s\n", g_watch.program.c_str(),
                     why.c_str());
        std::fflush(nullptr);
        // Qt aborts once this handler returns, and its start cannot be unwound: nothing of
        // the program's has been written or opened for writing yet, so the process ends here.
        _exit(kNoDisplayStatus);
    }
    g_watch.held.push_back(
        HeldMessage{type, context.category != nullptr ? context.category : "", text});
}

}  // namespace

std::unique_ptr<QApplication> start_qt_application(int& argc, char** argv) {
    g_watch = StartWatch{};
    g_watch.program = program_name(argv);
    g_watch.previous = qInstallMessageHandler(&on_start_message);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_watch.previous);
    // Started after all: what Qt said on the way goes where it would have gone.
    for (const HeldMessage& m : g_watch.held) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         m.category.empty() ? nullptr : m.category.c_str());
        g_watch.previous(m.type, context, m.text);
    }
    g_watch.held.clear();
    return application;
}

}  // namespace veld::rte
