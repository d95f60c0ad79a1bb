// A category and an expense of it, as the book answers them, for the tests of the page's start.

export const category = { id: 1, name: 'ایاب و ذهاب', description: null, parent_id: null, parent_name: null, sort_order: 0, is_active: true };
export const expense = {
  id: 1, expense_number: 'EXP-000001', expense_date: '2024-03-20', category_id: 1, category_name: 'ایاب و ذهاب', amount: 1000,
  total_amount: 1000, description: null, payment_method: 'cash', payment_status: 'paid', supplier_name: null,
};
