// The one way a test gives the page something the program's command contract does not allow (null
// where a list is due, a figure missing from an older book's row), for a test of the page's guard
// against a back end or a stored row that gives it. Everything else a test hands the page is typed
// by the contract.
export const offContract = <T>(answer: unknown): T => answer as T;
