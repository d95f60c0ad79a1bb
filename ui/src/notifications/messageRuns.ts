// A notification's message cut into plain text and web addresses: every run that starts with
// "http://" or "https://" and goes on up to the next blank is an address; everything else is text.
// The bell shows the text as text and only these runs as links; nothing of a message is ever read
// as markup.

export type MessageRun = { text: string } | { link: string };

const ADDRESS = /https?:\/\/\S*/g;

export function messageRuns(message: string): MessageRun[] {
  const runs: MessageRun[] = [];
  let at = 0;
  for (const m of message.matchAll(ADDRESS)) {
    const start = m.index ?? 0;
    if (start > at) runs.push({ text: message.slice(at, start) });
    runs.push({ link: m[0] });
    at = start + m[0].length;
  }
  if (at < message.length) runs.push({ text: message.slice(at) });
  return runs;
}
