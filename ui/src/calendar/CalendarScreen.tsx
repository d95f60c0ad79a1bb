// The financial calendar: one Jalali month with the user's reminders and the month's financial
// events on their days, the month's four totals, and the side panel of the chosen day where
// reminders are added, edited, ticked off and deleted. The month is loaded when the screen opens,
// when the month changes and after every change to a reminder; nothing else refreshes it.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { Button, Card, Space, Typography, message } from 'antd';
import { CalendarOutlined, LeftOutlined, RightOutlined } from '@ant-design/icons';
import { showFailure } from '../kit/actionFeedback';
import { JALALI_MONTHS, jalaliPartsOf } from '../kit/dates';
import { toPersianDigits } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import { useSettingsStore } from '../settings/settingsStore';
import { useCalendarStore, type CalendarReminder, type CalendarReminderInput } from './calendarStore';
import {
  firstTabWithEntries, leadingEmptyCells, monthDays, monthRange, nextMonth, previousMonth, todayIso,
  type DayCell, type DayTab, type JalaliMonth,
} from './calendarMonth';
import { MonthGrid } from './MonthGrid';
import { DayPanel } from './DayPanel';
import { ReminderDialog } from './ReminderDialog';
import { SummaryCards } from './SummaryCards';

function todaysMonth(): JalaliMonth {
  const { year, month } = jalaliPartsOf(new Date());
  return { year, month };
}

export function CalendarScreen() {
  const reminders = useCalendarStore((s) => s.reminders);
  const events = useCalendarStore((s) => s.financialEvents);
  const dark = useSettingsStore((s) => s.theme) === 'dark';
  const money = useMoneyFormat();
  const [shown, setShown] = useState<JalaliMonth>(todaysMonth);
  const [chosenDate, setChosenDate] = useState(() => todayIso());
  const [tab, setTab] = useState<DayTab>('reminders');
  const [dialog, setDialog] = useState<{ open: boolean; editing: CalendarReminder | null }>({ open: false, editing: null });

  const loadShown = useCallback(() => {
    const { startDate, endDate } = monthRange(shown);
    useCalendarStore.getState().fetchAll(startDate, endDate).catch((error) => showFailure(error, 'خطا در بارگذاری رویدادها'));
  }, [shown]);

  useEffect(loadShown, [loadShown]);

  const days = monthDays(shown, reminders, events, jalaliPartsOf(new Date()));
  const dayReminders = useMemo(() => reminders.filter((r) => r.event_date === chosenDate), [reminders, chosenDate]);
  const dayEvents = useMemo(() => events.filter((e) => e.event_date === chosenDate), [events, chosenDate]);

  const choose = (cell: DayCell) => {
    setChosenDate(cell.date);
    setTab(firstTabWithEntries(cell.reminders, cell.events));
  };

  const goToday = () => {
    setShown(todaysMonth());
    setChosenDate(todayIso());
  };

  const closeDialog = () => setDialog({ open: false, editing: null });

  // A failed command rejects to the dialog, which shows it and stays open; once the command has
  // succeeded, the success is shown even when the month's reload after it fails.
  const saveReminder = async (input: CalendarReminderInput) => {
    const store = useCalendarStore.getState();
    if (dialog.editing) {
      await store.updateReminder(dialog.editing.id, input);
      message.success('یادآوری ویرایش شد');
    } else {
      await store.addReminder(input);
      message.success('یادآوری ثبت شد');
    }
    closeDialog();
    loadShown();
  };

  const deleteReminder = async (reminder: CalendarReminder) => {
    try {
      await useCalendarStore.getState().deleteReminder(reminder.id);
    } catch (error) {
      showFailure(error, 'خطا در حذف');
      return;
    }
    message.success('یادآوری حذف شد');
    loadShown();
  };

  const toggleReminder = async (reminder: CalendarReminder, done: boolean) => {
    try {
      await useCalendarStore.getState().toggleReminder(reminder.id, done);
    } catch (error) {
      showFailure(error, 'خطا در به‌روزرسانی');
      return;
    }
    loadShown();
  };

  return (
    // The screen takes the window's height, and the month's grid what the cards above it leave, so
    // that a whole month is in view without scrolling, its last week too (MonthGrid).
    <div data-screen="calendar" style={{ padding: 16, height: '100%', minHeight: 0, display: 'flex', flexDirection: 'column' }}>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', justifyContent: 'space-between', gap: 12, marginBottom: 14 }}>
        <SummaryCards events={events} dark={dark} money={money} />
        <Space size="middle" wrap>
          <Typography.Title level={4} style={{ margin: 0 }}>
            <CalendarOutlined style={{ color: '#1677ff', marginLeft: 8 }} />
            تقویم مالی
          </Typography.Title>
          <Space>
            <Button icon={<RightOutlined />} aria-label="ماه قبل" onClick={() => setShown(previousMonth(shown))} />
            <span data-month-title style={{ minWidth: 110, textAlign: 'center', fontWeight: 700, fontSize: 16, display: 'inline-block' }}>
              {JALALI_MONTHS[shown.month - 1]} {toPersianDigits(shown.year)}
            </span>
            <Button icon={<LeftOutlined />} aria-label="ماه بعد" onClick={() => setShown(nextMonth(shown))} />
            <Button onClick={goToday}>امروز</Button>
          </Space>
        </Space>
      </div>
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexWrap: 'wrap', gap: 16, alignItems: 'stretch' }}>
        <Card
          style={{ flex: '2 1 560px', minWidth: 0, display: 'flex', flexDirection: 'column' }}
          styles={{ body: { padding: 12, flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' } }}
        >
          <MonthGrid
            leading={leadingEmptyCells(shown)}
            days={days}
            chosenDate={chosenDate}
            dark={dark}
            money={money}
            onChoose={choose}
          />
        </Card>
        <div style={{ flex: '1 1 280px', minWidth: 280 }}>
          <DayPanel
            date={chosenDate}
            reminders={dayReminders}
            events={dayEvents}
            tab={tab}
            onTab={setTab}
            money={money}
            onAdd={() => setDialog({ open: true, editing: null })}
            onEdit={(reminder) => setDialog({ open: true, editing: reminder })}
            onDelete={deleteReminder}
            onToggle={toggleReminder}
          />
        </div>
      </div>
      <ReminderDialog open={dialog.open} date={chosenDate} editing={dialog.editing} onClose={closeDialog} onSave={saveReminder} />
    </div>
  );
}
