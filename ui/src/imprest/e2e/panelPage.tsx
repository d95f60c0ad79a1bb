// A page holding only the imprest tab, for the browser test while no screen of the program hosts the
// tab yet. It is built on its own by panel.vite.config.ts and never ships with the program.

import ReactDOM from 'react-dom/client';
import { ConfigProvider } from 'antd';
import faIR from 'antd/es/locale/fa_IR';
import 'vazirmatn/Vazirmatn-font-face.css';
import 'vazirmatn/misc/Farsi-Digits/Vazirmatn-FD-font-face.css';
import '../../frame/styles.css';
import { ImprestPeriodsPanel } from '../ImprestPeriodsPanel';

ReactDOM.createRoot(document.getElementById('root')!).render(
  <ConfigProvider locale={faIR} direction="rtl" theme={{ token: { fontFamily: '"Vazirmatn FD", "Vazirmatn", sans-serif' } }}>
    <ImprestPeriodsPanel />
  </ConfigProvider>,
);
