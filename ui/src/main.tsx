// First: the start's reads are asked for as the rest of the page is run (see startEarly.ts).
import { startReadsBegun } from './frame/startEarly';
import React from 'react';
import ReactDOM from 'react-dom/client';
import { flushSync } from 'react-dom';
import 'vazirmatn/Vazirmatn-font-face.css';
import 'vazirmatn/misc/Farsi-Digits/Vazirmatn-FD-font-face.css';
import '../generated/kit-styles.css';
import './frame/styles.css';
import { Root } from './frame/Root';
import { installPageTools } from './kit/pageTools';
import { keepTypedAhead } from './kit/formKeys';
import { startReadsOrTimeout } from './frame/startReads';

installPageTools();
keepTypedAhead();

// The window opens the page at its root, whose route sends it on to the first screen. Going there
// before the first render draws that screen in the first render: the route's redirect is a
// navigation the router renders as a transition, which the start's many store updates interrupt and
// restart, and which is drawn only after the frame.
if (window.location.pathname === '/') window.history.replaceState(window.history.state, '', '/cashflow' + window.location.search + window.location.hash);

// The first render waits a moment for the start's reads, which the book answers in milliseconds:
// the first screen is then drawn once, with its lists, instead of empty and again for each answer.
// It is made at once (flushSync), in this task, rather than in a later task of React's scheduler,
// and its components' effects are run with it: the first screen is painted sooner.
void startReadsOrTimeout(startReadsBegun).then(() => {
  const root = ReactDOM.createRoot(document.getElementById('root')!);
  flushSync(() =>
    root.render(
      <React.StrictMode>
        <Root />
      </React.StrictMode>,
    ),
  );
});
