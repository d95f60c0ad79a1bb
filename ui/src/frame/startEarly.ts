// The start's reads, begun before anything else of the page is run: this module is the entry's
// first import, so the book answers them while the code of the kit and of the screens is still
// being run, where they were asked for only once all of it had run.

import { beginStartReads } from './startReads';

export const startReadsBegun = beginStartReads();
