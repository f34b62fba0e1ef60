#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Audivane - Player"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Audivane (Player)"));
    window.show();
    return app.exec();
}
