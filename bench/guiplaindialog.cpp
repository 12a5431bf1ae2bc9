// The floor of a cold start: a plain Qt dialog with the sign-in dialog's title and two fields,
// linked with the same libraries as the program, shown and left open. bench/run-coldstart.sh
// times it beside the program; the difference is what the program itself does before its
// sign-in dialog is on the screen.

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("系统登录"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("用户名"), new QLineEdit(&dialog));
    form->addRow(QStringLiteral("密码"), new QLineEdit(&dialog));
    dialog.show();
    return QApplication::exec();
}
