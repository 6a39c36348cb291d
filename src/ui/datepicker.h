#pragma once
// The date picker of the editors' "..." buttons: a small month calendar that opens under a date field;
// choosing a day (Enter or a double click) writes it into the field as "dd-mm-yyyy". Escape or the
// close box leave the field as it was. "<" and ">" show the previous and next month on the same day,
// or on the month's last day when it has fewer days.
//
// It lives beside the calendar control rather than in the shell because it is built on it.

#include <QDate>
#include <QDialog>
#include <QPointer>

#include "ui/draw.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCalendar;

// Shows the picker for dDate (today when it is null) under oGet; a chosen day becomes oGet's text.
void SELECFECHA(const QDate& dDate, QLineEdit* oGet);

// The days' pane in the picker: the button face 20 darker in each channel (0 at the least).
Color pickerDayPane(Color nClrFace);

// UT_CALENDARIO, titled "Selección de fecha": label 10 "Mes / yyyy", calendar 11, buttons 20 "<" and
// 21 ">".
class DatePicker : public QDialog {
    Q_OBJECT

  public:
    // The whole window this size at least is kept on the screen under the field.
    static constexpr int kWidth = 194;
    static constexpr int kHeight = 176;

    explicit DatePicker(const QDate& dDate, QWidget* parent = nullptr);

    // Under this field's bottom-left corner, moved left and up to stay on the screen, whenever shown.
    void setAnchor(QWidget* field) { anchor_ = field; }

    void PreviousMonth();
    void NextMonth();

    bool chosen() const { return lChosen; }
    TCalendar* calendar() const { return calendar_; }
    QLabel* label() const { return label_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void stepMonth(int months);
    void refreshLabel();
    void place();

    bool lChosen = false;
    bool framed_ = false;  // placed again once the window manager's frame is known
    QPointer<QWidget> anchor_;
    TCalendar* calendar_;
    QLabel* label_;
    QPushButton* previous_;
    QPushButton* next_;
};
