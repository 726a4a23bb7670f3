/*
 * Parses the reference text line by line into a read-only table inside a dialog with a Close
 * button. Blank lines are dropped, unindented lines become bold section rows spanning both
 * columns, and indented lines are split at the first "  —  " into key and description. The dialog
 * has `parent` as its Qt parent and is returned without being shown.
 */
#include "platform/reference_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

QDialog* MakeReferenceDialog(QWidget* parent, const std::string& title, const std::string& text) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("referenceDialog"));
    dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setSizeGripEnabled(true);

    auto* table = new QTableWidget(0, 2, dialog);
    table->setObjectName(QStringLiteral("referenceTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Key or mouse"), QStringLiteral("What it does")});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    const QString dash = QStringLiteral("  \u2014  ");
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        const int row = table->rowCount();
        table->insertRow(row);
        // Only a leading space marks a row; a line that starts with a tab counts as a section.
        if (!line.startsWith(QLatin1Char(' '))) {
            auto* section = new QTableWidgetItem(line.trimmed());
            QFont bold = section->font();
            bold.setBold(true);
            section->setFont(bold);
            table->setItem(row, 0, section);
            table->setSpan(row, 0, 1, 2);
            continue;
        }
        // For example "  Ctrl+Z  —  Undo" gives "Ctrl+Z" and "Undo"; an indented line without the
        // separator puts the whole trimmed line in the first column and leaves the second empty.
        const int cut = line.indexOf(dash);
        table->setItem(row, 0, new QTableWidgetItem(cut < 0 ? line.trimmed() : line.left(cut).trimmed()));
        table->setItem(row, 1, new QTableWidgetItem(cut < 0 ? QString() : line.mid(cut + dash.size()).trimmed()));
    }
    // The key column is as wide as its longest entry, and the description column takes the rest of
    // the width.
    table->resizeColumnToContents(0);
    table->horizontalHeader()->setStretchLastSection(true);
    // Wrapped descriptions take the height of the width they get once the dialog is laid out
    // (and again whenever it is resized), not of the column's width before that.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table,
                     [table] { table->resizeRowsToContents(); });
    table->resizeRowsToContents();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button emits rejected, so closing makes exec return QDialog::Rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog->resize(720, 560);
    return dialog;
}
